#pragma once
// The CF-e documents as the SAT component and its extracts see them.
//
// The CF-e document model (dfeCFe: TCFe with its writer and reader; dfeCFeCanc: TCFeCanc) plugs in
// here. Until it does, the component keeps each document the device returns as a
// TFscSATXMLRecebido: the bytes as received and the few values that name its file. When the model
// is in, the component holds a TCFe and a TCFeCanc, gives the decoded bytes to their SetXMLString,
// saves with their SaveToFile and takes the key, issuer CNPJ and date from them; the commands
// without data (EnviarDadosVenda(), CancelarUltimaVenda() with CFe2CFeCanc, InicializaCFe) and the
// short EnviarEmail write the documents through the model.

#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QString>

namespace dfeCFe {
class TCFe;
}
namespace dfeCFeCanc {
class TCFeCanc;
}

class TFscSATXMLRecebido {
public:
    void Clear();
    // Keeps the bytes, then reads the key, the cancelled key, the issuer and the moment of issue.
    // A text that is no CF-e or cancellation raises EFscSATErro; the bytes stay.
    void SetXMLString(const QByteArray& AValue);
    // Writes the bytes unchanged, replacing the file; a failure raises EInOutError.
    void SaveToFile(const QString& AFileName);

    const QByteArray& XMLOriginal() const { return FXMLOriginal; }
    // The 44 digits of the key, without the "CFe" prefix.
    const QString& ID() const { return FID; }
    const QString& chCanc() const { return FchCanc; }
    const QString& emitCNPJ() const { return FemitCNPJ; }
    const QString& emitxNome() const { return FemitxNome; }
    TDateTime DataEmissao() const { return FDataEmissao; }
    const QString& NomeArquivo() const { return FNomeArquivo; }

private:
    QByteArray FXMLOriginal;
    QString FID;
    QString FchCanc;
    QString FemitCNPJ;
    QString FemitxNome;
    TDateTime FDataEmissao;
    QString FNomeArquivo;
};
