#pragma once

#include <QList>
#include <QString>

#include <optional>

// The search over every record's name at once. Each record's search keys
// (its lower-cased name, the same without diacritics, and its match key)
// are kept end to end in two long texts, so that a query is one fast
// substring search over each text instead of three small ones per record.
class NameSearch {
public:
    struct Keys {
        QString lowercased;
        QString folded;   // lower-cased, diacritics removed
        QString matchKey;
    };

    bool isBuilt() const { return m_built; }
    // Forgets every record; the next use builds it again.
    void clear();
    // Starts an empty index that records are then appended to.
    void start();
    // Adds the record at the next position.
    void append(const Keys &keys);
    // The record at this position has new keys (it was renamed). Its old
    // keys are blanked in place and the new ones added at the end, so a
    // rename costs as much as one append, not a rebuild.
    void replace(qsizetype position, const Keys &keys);
    qsizetype size() const { return m_size; }

    // Positions, ascending, of the records whose lower-cased or folded name
    // contains lowerQuery, or whose match key contains queryKey (when it is
    // not empty). None when lowerQuery holds the separator.
    std::optional<QList<qsizetype>> find(const QString &lowerQuery, const QString &queryKey) const;

private:
    static void findIn(const QString &text, const QList<qsizetype> &starts, const QString &query,
                       QList<qsizetype> &found);

    void addEntry(qsizetype position, const Keys &keys);
    static void blank(QString &text, const QList<qsizetype> &starts, qsizetype entry);

    bool m_built = false;
    qsizetype m_size = 0;         // records
    // One entry per record, in record order, then one per rename.
    QString m_names;              // per entry: lowercased, separator, folded, separator
    QList<qsizetype> m_nameStarts;
    QString m_keys;               // per entry: match key, separator
    QList<qsizetype> m_keyStarts;
    QList<qsizetype> m_entryOf;   // by record position: its live entry
    QList<qsizetype> m_recordOf;  // by entry: its record position
};
