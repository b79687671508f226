#pragma once
// The mail component of the fiscal component pack: one message built up and handed to the mail
// sender installed for the program. Without one, Send reports that no sender is configured.

#include "platform/comp/Component.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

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

    // Clears the message and fills it with a fiscal document's mail: the recipients of para split
    // on ";" (on "," when there is none; double quotes group a part holding the separator, two of
    // them inside stand for one), the body from the lines of mensagem with the same text without
    // markup as the alternative, the document (when given) attached under nomeDocumento, then the
    // files of anexos, then the copies of cc.
    void Preparar(const QString& para, const QString& assunto, const QStringList* mensagem, const QStringList* cc,
        const QStringList* anexos, QIODevice* documento, const QString& nomeDocumento);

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
