#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Telephone calls: the number goes to the desktop's handler of "tel:" addresses.
class TTapiDialer
{
public:
    QString PhoneNumber;
    QString PartyToCall;

    // Dials the number for the party; an empty number does nothing; a failure is shown as a notice.
    void dial(const QString &party, const QString &number);
    static QUrl telUrl(const QString &number);

    // Opens an address; replaceable for tests. Returns false when nothing could take it.
    static std::function<bool(const QUrl &)> opener;
};
