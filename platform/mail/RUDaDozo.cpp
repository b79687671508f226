#include "platform/mail/RUDaDozo.h"

#include "platform/sys/Exceptions.h"

#include <QFileInfo>

namespace {
TRUDaDozoEnvio& Envio()
{
    static TRUDaDozoEnvio envio;
    return envio;
}
} // namespace

void TRUDaDozo::Clear()
{
    FPara.clear();
    FCopia.clear();
    FAnexos.clear();
    Subject.clear();
    Body.clear();
    AltBody.clear();
}

void TRUDaDozo::AddAddress(const QString& email, const QString& nome)
{
    FPara.append({ email, nome });
}

void TRUDaDozo::AddCC(const QString& email, const QString& nome)
{
    FCopia.append({ email, nome });
}

void TRUDaDozo::AddAttachment(const QByteArray& dados, const QString& nome)
{
    FAnexos.append({ nome, dados, QString() });
}

void TRUDaDozo::AddAttachmentFile(const QString& arquivo)
{
    FAnexos.append({ QFileInfo(arquivo).fileName(), QByteArray(), arquivo });
}

void TRUDaDozo::Send()
{
    if (!Envio())
        throw Exception(QStringLiteral("Nenhum servidor de envio de e-mail configurado"));
    Envio()(*this);
}

void TRUDaDozo::SetEnvio(TRUDaDozoEnvio envio)
{
    Envio() = std::move(envio);
}
