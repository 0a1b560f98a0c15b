#pragma once

// The core types the views use, made known to QML here so that the core
// library stays free of QML. Each is created in C++ (by the application or
// a model) and handed to the views; QML never creates one.

#include "auth/AuthManager.h"
#include "client/CWGMonitor.h"
#include "reader/PlayerReader.h"
#include "store/PlayerStore.h"
#include "store/SearchResultModel.h"
#include "store/TableRowModel.h"
#include "store/TableSectionModel.h"

#include <QtQml/qqmlregistration.h>

struct PlayerStoreForeign {
    Q_GADGET
    QML_FOREIGN(PlayerStore)
    QML_NAMED_ELEMENT(PlayerStore)
    QML_UNCREATABLE("Owned by the application")
};

struct AuthManagerForeign {
    Q_GADGET
    QML_FOREIGN(AuthManager)
    QML_NAMED_ELEMENT(AuthManager)
    QML_UNCREATABLE("Owned by the application")
};

struct CWGMonitorForeign {
    Q_GADGET
    QML_FOREIGN(CWGMonitor)
    QML_NAMED_ELEMENT(CWGMonitor)
    QML_UNCREATABLE("Owned by the application")
};

struct PlayerReaderForeign {
    Q_GADGET
    QML_FOREIGN(PlayerReader)
    QML_NAMED_ELEMENT(PlayerReader)
    QML_UNCREATABLE("Owned by the application")
};

struct KeyedListModelForeign {
    Q_GADGET
    QML_FOREIGN(KeyedListModel)
    QML_ANONYMOUS
};

struct TableSectionModelForeign {
    Q_GADGET
    QML_FOREIGN(TableSectionModel)
    QML_NAMED_ELEMENT(TableSectionModel)
    QML_UNCREATABLE("Made from a store by the application")
};

struct TableRowModelForeign {
    Q_GADGET
    QML_FOREIGN(TableRowModel)
    QML_NAMED_ELEMENT(TableRowModel)
    QML_UNCREATABLE("Each table section owns its rows")
};

struct SearchResultModelForeign {
    Q_GADGET
    QML_FOREIGN(SearchResultModel)
    QML_NAMED_ELEMENT(SearchResultModel)
    QML_UNCREATABLE("Made from a store by the application")
};
