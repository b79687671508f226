#pragma once
// The mail component of the fiscal component pack: one message built up and handed to the mail
// sender installed for the program. Without one, Send reports that no sender is configured.

#include "platform/comp/Component.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct TRUDaDozoEndereco {
    QString Email;
    QString Nome;
};

struct TRUDaDozoAnexo {
    QString Nome; // file name shown in the message
    QByteArray Dados; // contents, when attached from a stream
    QString Arquivo; // path, when attached from a file
};

class TRUDaDozo;
// Delivers one message; raises Exception on failure.
using TRUDaDozoEnvio = std::function<void(const TRUDaDozo& mensagem)>;

class TRUDaDozo : public TComponent {
    Q_OBJECT
public:
    explicit TRUDaDozo(TComponent* AOwner = nullptr)
        : TComponent(AOwner)
    {
    }

    void Clear();
    void AddAddress(const QString& email, const QString& nome = QString());
    void AddCC(const QString& email, const QString& nome = QString());
    void AddAttachment(const QByteArray& dados, const QString& nome);
    void AddAttachmentFile(const QString& arquivo);

    QString Subject;
    QString Body;
    QString AltBody;

    const QList<TRUDaDozoEndereco>& Addresses() const { return FPara; }
    const QList<TRUDaDozoEndereco>& CCs() const { return FCopia; }
    const QList<TRUDaDozoAnexo>& Attachments() const { return FAnexos; }

    // Hands the message to the installed sender.
    void Send();

    // The program's mail sender; an empty one restores the default (no sender configured).
    static void SetEnvio(TRUDaDozoEnvio envio);

private:
    QList<TRUDaDozoEndereco> FPara;
    QList<TRUDaDozoEndereco> FCopia;
    QList<TRUDaDozoAnexo> FAnexos;
};
