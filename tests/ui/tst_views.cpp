// Qt Quick Tests of the views, offscreen, on the real models of a real
// store in a temporary folder.
#include "TestSupport.h"
#include "ViewFixtures.h"
#include "AuthFixtures.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

// Imports the statically linked QML plugin so the module resolves when the tests load.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // The same names as in TARNWICK_TEST_MAIN, so the fixtures' QSettings reach the same
        // store.
        QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterType<ViewStore>("TarnwickTest", 1, 0, "ViewStore");
        // Recorder and Accessibility are single instances owned by Setup, which outlives every
        // test run from main.
        qmlRegisterSingletonInstance("TarnwickTest", 1, 0, "Recorder", &m_recorder);
        qmlRegisterType<FakeAuthManager>("TarnwickTest", 1, 0, "FakeAuthManager");
        qmlRegisterSingletonInstance("TarnwickTest", 1, 0, "Accessibility", &m_accessibility);
    }

private:
    ViewRecorder m_recorder;
    AccessibilityDriver m_accessibility;
};

int main(int argc, char **argv)
{
    // Must run before quick_test_main_with_setup creates the application, since Qt reads these
    // folders then.
    TestSupport::isolateEnvironment();
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_views", TARNWICK_VIEW_TESTS_DIR, &setup);
}

#include "tst_views.moc"
