#include "NameSearch.h"

#include <algorithm>

namespace {
// Ends each key in the texts: never typed, so a match never spans two keys.
constexpr QChar separator = QChar(0);
} // namespace

void NameSearch::clear()
{
    m_built = false;
    m_size = 0;
    m_entryOf.clear();
    m_recordOf.clear();
    m_names.clear();
    m_nameStarts.clear();
    m_keys.clear();
    m_keyStarts.clear();
}

void NameSearch::start()
{
    clear();
    m_built = true;
}

void NameSearch::append(const Keys &keys)
{
    m_entryOf.append(m_recordOf.size());
    addEntry(m_size++, keys);
}

void NameSearch::replace(qsizetype position, const Keys &keys)
{
    if (position < 0 || position >= m_size)
        return;
    // Renamed records' old keys are only blanked: once they outnumber the
    // records, the next use builds the whole index again.
    if (m_recordOf.size() >= 2 * m_size + 64) {
        clear();
        return;
    }
    const qsizetype old = m_entryOf.at(position);
    blank(m_names, m_nameStarts, old);
    blank(m_keys, m_keyStarts, old);
    m_entryOf[position] = m_recordOf.size();
    addEntry(position, keys);
}

void NameSearch::addEntry(qsizetype position, const Keys &keys)
{
    m_recordOf.append(position);
    m_nameStarts.append(m_names.size());
    m_names.append(keys.lowercased).append(separator).append(keys.folded).append(separator);
    m_keyStarts.append(m_keys.size());
    m_keys.append(keys.matchKey).append(separator);
}

void NameSearch::blank(QString &text, const QList<qsizetype> &starts, qsizetype entry)
{
    const qsizetype end = entry + 1 < starts.size() ? starts.at(entry + 1) : text.size();
    QChar *data = text.data();
    std::fill(data + starts.at(entry), data + end, separator);
}

void NameSearch::findIn(const QString &text, const QList<qsizetype> &starts, const QString &query,
                        QList<qsizetype> &found)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(query, from);
        if (at < 0)
            return;
        // The record whose keys hold the match; go on after its keys.
        const qsizetype record = qsizetype(std::upper_bound(starts.cbegin(), starts.cend(), at) - starts.cbegin()) - 1;
        found.append(record);
        if (record + 1 >= starts.size())
            return;
        from = starts.at(record + 1);
    }
}

std::optional<QList<qsizetype>> NameSearch::find(const QString &lowerQuery, const QString &queryKey) const
{
    if (lowerQuery.contains(separator) || queryKey.contains(separator))
        return std::nullopt;
    // Entries found, as record positions in ascending order.
    const auto records = [this](QList<qsizetype> entries) {
        if (m_recordOf.size() == m_size)
            return entries; // nothing renamed: entries are records
        for (qsizetype &entry : entries)
            entry = m_recordOf.at(entry);
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    QList<qsizetype> byName;
    findIn(m_names, m_nameStarts, lowerQuery, byName);
    byName = records(std::move(byName));
    if (queryKey.isEmpty())
        return byName;
    QList<qsizetype> byKey;
    findIn(m_keys, m_keyStarts, queryKey, byKey);
    byKey = records(std::move(byKey));
    QList<qsizetype> both;
    both.reserve(byName.size() + byKey.size());
    std::set_union(byName.cbegin(), byName.cend(), byKey.cbegin(), byKey.cend(), std::back_inserter(both));
    return both;
}
