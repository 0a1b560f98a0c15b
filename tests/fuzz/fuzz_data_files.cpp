// The three small data files (settings, table order, table titles) as the
// store finds them at start-up. The first byte chooses the file; the rest is
// its content.
#include "FuzzSupport.h"
#include "store/PlayerStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application();
    if (size == 0)
        return 0;
    static const char *const names[] = {"settings.json", "table-card-order.json", "table-titles.json"};
    const char *name = names[data[0] % 3];
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    QFile file(dir.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();
    {
        const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc());
        PlayerStore store(dir.path(), [fixedNow] { return fixedNow; });
        (void)store.tableGroups();
        (void)store.orderedEnabledFlagColors();
        store.flush();
    }
    FuzzSupport::drainEvents();
    return 0;
}
