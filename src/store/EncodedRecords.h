#pragma once

#include <QByteArray>
#include <QList>

// The players file as one encoded text per record, in chunks of a fixed
// size. A copy (the writer's snapshot) shares every chunk; changing a record
// afterwards copies the list of chunks and the one chunk it lives in, never
// all the records.
class EncodedRecords {
public:
    static constexpr qsizetype chunkSize = 1024;

    qsizetype size() const { return m_size; }
    const QByteArray &at(qsizetype i) const { return m_chunks.at(i / chunkSize).at(i % chunkSize); }
    void set(qsizetype i, QByteArray bytes) { m_chunks[i / chunkSize][i % chunkSize] = std::move(bytes); }
    void append(QByteArray bytes)
    {
        if (m_size % chunkSize == 0) {
            m_chunks.append(QList<QByteArray>());
            m_chunks.last().reserve(chunkSize);
        }
        m_chunks.last().append(std::move(bytes));
        ++m_size;
    }
    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }

    // "[" then the non-empty records joined by "," then "]".
    QByteArray join() const
    {
        qsizetype total = 2;
        for (const QList<QByteArray> &chunk : m_chunks)
            for (const QByteArray &record : chunk)
                total += record.size() + 1;
        QByteArray out;
        out.reserve(total);
        out.append('[');
        bool first = true;
        for (const QList<QByteArray> &chunk : m_chunks) {
            for (const QByteArray &record : chunk) {
                if (record.isEmpty())
                    continue;
                if (!first)
                    out.append(',');
                out.append(record);
                first = false;
            }
        }
        out.append(']');
        return out;
    }

private:
    QList<QList<QByteArray>> m_chunks;
    qsizetype m_size = 0;
};
