#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Replacing a file whole: the bytes go to a temporary file beside it, which
// is synced and renamed over the target, so a crash leaves the old file or
// the new one, and a write that fails leaves the old one.
//
// The temporary file is written unbuffered. With a buffer, a small file only
// reaches the disk in the flush inside QSaveFile::commit(); on a full disk
// that flush fails, yet commit() still renames the empty temporary file over
// the target. Unbuffered, every write reports its own failure, with the
// system's reason ("No space left on device").
namespace AtomicFile {

// Opens `file` for writing. Returns the error text, empty on success.
QString open(QSaveFile &file);
// Writes everything or returns why not.
QString write(QSaveFile &file, const char *data, qsizetype size);
// Syncs the temporary file, checking that, then renames it over the target.
// On failure the target is left as it was and the error text is returned.
QString commit(QSaveFile &file);

// All three for bytes at hand.
QString write(const QString &path, const QByteArray &bytes);

} // namespace AtomicFile
