// One inbound DevTools message while an evaluation waits for its reply (id 1).
#include "FuzzSupport.h"
#include "reader/CDPClient.h"

#include <qcoro/qcorotask.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application();
    // Nothing listens on port 1: the socket stays opening while the input is
    // handled, so the evaluation below is held and pending as id 1.
    auto client = std::make_shared<CDPClient>(QUrl(QStringLiteral("ws://127.0.0.1:1/devtools/page/fuzz")));
    client->connect();
    bool finished = false;
    auto task = client->evaluate(QStringLiteral("1"));
    QCoro::connect(std::move(task), &FuzzSupport::application(), [&finished](EvaluationResult result) {
        finished = true;
        (void)result;
    });
    client->handleMessage(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    client->disconnect();
    FuzzSupport::drainEvents();
    client.reset();
    FuzzSupport::drainEvents();
    if (!finished)
        __builtin_trap(); // every evaluation ends, one way or another
    return 0;
}
