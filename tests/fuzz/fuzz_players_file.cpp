// players.json as the store finds it at start-up: any bytes. A file that
// cannot be read must be kept aside, never half-loaded or overwritten.
#include "FuzzSupport.h"
#include "store/PlayerStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    QFile file(dir.filePath(QStringLiteral("players.json")));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    {
        const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc());
        PlayerStore store(dir.path(), [fixedNow] { return fixedNow; });
        // Whatever loaded must be consistent enough to save and search.
        store.setSearchQuery(QStringLiteral("a"));
        (void)store.tableGroups();
        store.flush();
    }
    FuzzSupport::drainEvents();
    return 0;
}
