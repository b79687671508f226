#pragma once
// TNotasFiscais: the ordered list of notes the NF-e component works on. Each NotaFiscal pairs a
// document model with its writer and reader and keeps what came out of it: the generated and
// signed XML (UTF-8), the writer's alerts, the validation errors and its file name.

#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/nfce/dfeNFeR.h"
#include "fiscal/nfce/dfeNFeW.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TFscNFe;

class NotaFiscal {
public:
    explicit NotaFiscal(TFscNFe* AFscNFe);
    NotaFiscal(const NotaFiscal&) = delete;
    NotaFiscal& operator=(const NotaFiscal&) = delete;

    dfeNFe::TNFe NFe;
    dfeNFe::TNFeW NFeW { &NFe };
    dfeNFe::TNFeR NFeR { &NFe };

    QString Alertas;
    QString ErroValidacao;
    QString ErroValidacaoCompleto;
    QString ErroRegrasdeNegocios;
    QString NomeArq;

    void Assinar();
    void Validar();
    bool VerificarAssinatura();
    bool LerXML(const QByteArray& AXML);
    QByteArray GerarXML();
    QByteArray GerarTXT();
    bool GravarXML(const QString& NomeArquivo = {}, const QString& PathArquivo = {});
    bool GravarTXT(const QString& NomeArquivo = {}, const QString& PathArquivo = {});
    QString CalcularNomeArquivoCompleto(QString NomeArquivo = {}, QString PathArquivo = {});
    // Replaces the stream's contents with the XML (generated first when there is none).
    bool GravarStream(QIODevice& AStream);
    // Mails the XML as "<key>-nfe.xml", with the DANFE's PDF of the note when asked and linked.
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem = nullptr,
        bool EnviaPDF = true, const QStringList* sCC = nullptr, const QStringList* Anexos = nullptr);
    void Imprimir();
    void ImprimirPDF();

    bool Confirmada() const;
    bool Processada() const;
    bool Cancelada() const;
    QString Msg() const { return NFe.procNFe.xMotivo; }
    QString NumID() const;
    // The access key against the note's own fields (the check digit is not tested).
    bool ValidarConcatChave() const;

    // Signs first when nothing is signed yet.
    const QByteArray& XMLAssinado();
    const QByteArray& XMLOriginal() const { return FXMLOriginal; }
    // UTF-8 with the standard declaration; a signed text is also the signed XML.
    void SetXMLOriginal(const QByteArray& AValue);
    void SetXML(const QByteArray& AValue) { LerXML(AValue); }

private:
    // Builds the XML (and the text form when asked), keeping the file name and the alerts current.
    void GerarDocumento(bool pTXT);
    QString CalcularNomeArquivo() const;
    QString CalcularPathArquivo();

    TFscNFe* FFscNFe;
    QByteArray FXMLAssinado;
    QByteArray FXMLOriginal;
};

class TNotasFiscais {
public:
    explicit TNotasFiscais(TFscNFe* AOwner);
    TNotasFiscais(const TNotasFiscais&) = delete;
    TNotasFiscais& operator=(const TNotasFiscais&) = delete;

    NotaFiscal& Add();
    NotaFiscal& Insert(int Index);
    NotaFiscal& Items(int Index) const;
    NotaFiscal& operator[](int Index) const { return Items(Index); }
    int Count() const { return int(FItens.size()); }
    void Clear() { FItens.clear(); }
    void Delete(int Index);
    QString GetNamePath() const { return QStringLiteral("NotaFiscal"); }

    void Assinar();
    void Validar();
    void GerarNFe();
    bool VerificarAssinatura(QString& Erros);
    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    void ImprimirResumidoPDF();

    bool LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe = true);
    // The whole stream, from its start.
    bool LoadFromStream(QIODevice& AStream, bool AGerarNFe = true);
    bool LoadFromString(const QByteArray& AXMLString, bool AGerarNFe = true);
    bool GravarXML(const QString& PathNomeArquivo = {});
    bool GravarTXT(const QString& PathNomeArquivo = {});

    TFscNFe* FscNFe() const { return FFscNFe; }

private:
    TFscNFe* FFscNFe;
    std::vector<std::unique_ptr<NotaFiscal>> FItens;
};
