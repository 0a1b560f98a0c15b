/*
 * Builds the About section's version text and a mailto: link from the build configuration, turning
 * a blank version into "?" and an implausible address into an empty URL.
 */
#include "AboutInfo.h"

#include "common/BuildConfig.h"

#include <QRegularExpression>

QString AboutInfo::version()
{
    const QString version = BuildConfig::version().trimmed();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

QUrl AboutInfo::reportIssueUrl()
{
    return mailtoUrl(BuildConfig::supportEmail());
}

QUrl AboutInfo::mailtoUrl(const QString &address)
{
    // One @ with something on both sides and no spaces or URL delimiters.
    static const QRegularExpression plausible(QStringLiteral("^[^@\\s?#/]+@[^@\\s?#/]+$"));
    const QString trimmed = address.trimmed();
    if (!plausible.match(trimmed).hasMatch())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    // QUrl checks the assembled link too; an invalid one is returned empty, the same as a failed
    // match.
    return url.isValid() ? url : QUrl();
}
