// The scene-reading script's result, as a page could send it: any JSON value.
#include "FuzzSupport.h"
#include "reader/TableSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Wrapped in an array so that scalars reach the decoder too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]");
    if (!document.isArray() || document.array().size() != 1)
        return 0;
    if (const auto snapshot = decodeSnapshot(document.array().at(0))) {
        // A decoded popup's figures are what the store will keep.
        if (snapshot->popup)
            (void)snapshot->popup->stats;
    }
    return 0;
}
