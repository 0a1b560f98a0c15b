// The body of the DevTools endpoint's /json answer, then the table-page filter.
#include "FuzzSupport.h"
#include "reader/DevTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto targets = decodeTargetList(body);
    if (targets)
        (void)tablePages(targets.value());
    return 0;
}
