/*
 * A real PlayerStore in a temporary folder for the settings panel's tests. open writes
 * settings.json with the requested catalogs, creates the store on that folder, imports up to five
 * players, then creates a fresh WindowBehaviorController and emits opened. savedCatalogs flushes
 * the store and reads the file back. The named-pipe helpers keep an export running until the test
 * reads the pipe. FixedChooser records each save question and answers it on a later pass of the
 * event loop.
 */
#include "SettingsFixture.h"

#include "store/PlayerStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sys/stat.h>

SettingsFixture::SettingsFixture(QObject *parent)
    : QObject(parent)
{
}

SettingsFixture::~SettingsFixture() = default;

PlayerStore *SettingsFixture::store() const
{
    return m_store.get();
}

QString SettingsFixture::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

void SettingsFixture::open(const QStringList &types, const QStringList &tags, const QStringList &flags, int players)
{
    // The previous controller and store go first, and only then is the old folder removed by
    // replacing m_dir.
    m_behavior.reset();
    m_store.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QJsonObject settings;
    QJsonArray typeArray;
    for (const QString &emoji : types)
        typeArray.append(QJsonObject{{QStringLiteral("emoji"), emoji}});
    settings.insert(QStringLiteral("playerTypeCatalog"), typeArray);
    settings.insert(QStringLiteral("phraseTagCatalog"), QJsonArray::fromStringList(tags));
    settings.insert(QStringLiteral("enabledFlagColors"), QJsonArray::fromStringList(flags));
    // The file is written before the store is created on the folder, so the new store holds
    // exactly these catalogs.
    QFile file(m_dir->filePath(QStringLiteral("settings.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(settings).toJson());
    file.close();
    m_store = std::make_unique<PlayerStore>(m_dir->path());
    // Names far apart, so none is taken for another.
    const QStringList names{QStringLiteral("Alder"), QStringLiteral("Birchwood"), QStringLiteral("Cypress"),
                            QStringLiteral("Dogwood"), QStringLiteral("Elmstead")};
    // The count is capped by the five names: players = 7 gives five players, with ids 5000 to
    // 5004, all at NLHE ring table "100".
    for (int i = 0; i < std::min(players, int(names.size())); ++i) {
        PlayerObservation observation;
        observation.name = names.at(i);
        observation.playerId = 5000 + i;
        observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
        observation.tableID = QStringLiteral("100");
        m_store->importObservation(observation, true);
    }
    m_behavior = std::make_unique<WindowBehaviorController>();
    Q_EMIT opened();
}

void SettingsFixture::tagPlayers(const QStringList &tags, int count)
{
    // A count above the number of players is capped. Each player is copied, edited and written
    // back through updatePlayer.
    for (int i = 0; i < std::min(count, m_store->playerCount()); ++i) {
        Player player = m_store->players().at(i);
        player.phraseTags = tags;
        m_store->updatePlayer(player);
    }
}

QStringList SettingsFixture::playerTags(int index) const
{
    // A player whose phrase tags were never set gives an empty list.
    return m_store->players().at(index).phraseTags.value_or(QStringList());
}

QVariantMap SettingsFixture::savedCatalogs() const
{
    m_store->flush(); // the store writes on a thread of its own
    QFile file(m_dir->filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    QStringList types;
    for (const QJsonValue &value : settings.value(QStringLiteral("playerTypeCatalog")).toArray())
        types.append(value.toObject().value(QStringLiteral("emoji")).toString());
    QStringList tags;
    for (const QJsonValue &value : settings.value(QStringLiteral("phraseTagCatalog")).toArray())
        tags.append(value.toString());
    QStringList flags;
    for (const QJsonValue &value : settings.value(QStringLiteral("enabledFlagColors")).toArray())
        flags.append(value.toString());
    // Only the flag list is sorted, so its comparison ignores stored order; types and tags keep
    // the order in the file.
    flags.sort();
    return {{QStringLiteral("playerTypes"), types},
            {QStringLiteral("phraseTags"), tags},
            {QStringLiteral("enabledFlagColors"), flags}};
}

bool SettingsFixture::fileExists(const QString &path) const
{
    return QFile::exists(path);
}

QString SettingsFixture::makeFifo(const QString &name) const
{
    const QString path = m_dir->filePath(name);
    // The pipe is readable and writable by the owner only; an empty string means mkfifo failed,
    // for example when the name already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

QString SettingsFixture::readFifo(const QString &path) const
{
    QFile fifo(path);
    if (!fifo.open(QIODevice::ReadOnly)) // waits for the writer
        return {};
    return QString::fromUtf8(fifo.readAll());
}

void FixedChooser::choose(const QString &title, const QString &suggestedName, const QString &nameFilter)
{
    m_lastTitle = title;
    m_lastSuggestedName = suggestedName;
    m_lastFilter = nameFilter;
    ++m_questions;
    Q_EMIT asked();
    // Answers later, as a dialog would.
    QTimer::singleShot(0, this, [this] {
        if (m_answer.isEmpty())
            Q_EMIT cancelled();
        else
            Q_EMIT chosen(m_answer);
    });
}
