/*
 * Exposes the sign-in rules to QML as one singleton whose invokable methods each forward to the
 * matching SignInRules function.
 */
#pragma once

#include "auth/SignInRules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The sign-in screen's rules, for its bindings.
class SignInRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SignInRules)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool isValidEmail(const QString &text) const { return SignInRules::isValidEmail(text); }
    Q_INVOKABLE QString makeNonce() const { return SignInRules::makeNonce(); }
    Q_INVOKABLE QString sha256Hex(const QString &text) const { return SignInRules::sha256Hex(text); }
    // Converts the Latin-1 alphabet constant into a QString for QML.
    Q_INVOKABLE QString nonceAlphabet() const { return QString::fromLatin1(SignInRules::nonceAlphabet); }
};
