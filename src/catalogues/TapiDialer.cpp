/*
 * Places a call by handing a "tel:" address to the desktop through the replaceable opener.
 */
#include "catalogues/TapiDialer.h"

#include "base/Messages.h"

#include <QDesktopServices>

std::function<bool(const QUrl &)> TTapiDialer::opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

QUrl TTapiDialer::telUrl(const QString &number)
{
    // The number as typed, spaces aside: "tel:" addresses carry digits, "+", "-", "(" and ")".
    QString n = number.trimmed();
    // Inner spaces go too: " 12 34 " becomes "tel:1234".
    n.remove(QLatin1Char(' '));
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(n);
    return url;
}

void TTapiDialer::dial(const QString &party, const QString &number)
{
    if (number.trimmed().isEmpty())
        return;
    // Both are set before the attempt, so they name the last call tried even if it fails.
    PartyToCall = party.trimmed();
    PhoneNumber = number;
    try {
        // An empty opener counts as a failed call.
        if (!opener || !opener(telUrl(number)))
            throw std::runtime_error("The phone call has not been successful");
    } catch (const std::exception &e) {
        Messages::Avisar(QStringLiteral("Phone Dialer"), QString::fromUtf8(e.what()), Messages::Error);
    }
}
