/*
 * Declares the base for service calls: a public Executar that is not virtual, and protected
 * virtual steps that it runs. Derived classes set the names and file suffixes and override the
 * steps, while the base keeps settings, message, envelope and reply in fields that the steps
 * share. The accessors return references into those fields, so what they show changes with the
 * next run.
 */
#pragma once
// TDFeWebService: one call to a tax-authority web service. The order of the steps, the SOAP 1.2
// envelope, the saved traffic, the certificate-expiry check and the transmit-error retry are
// fixed here; each service fills in address, action, message and how its answer is read.

#include "fiscal/nfce/FscDFe.h"
#include "fiscal/xml/dfeGerador.h"

#include <QByteArray>
#include <QString>
#include <exception>

class TDFeWebService {
public:
    // AOwner is dereferenced at once and kept as a plain pointer, so it must not be null and must
    // outlive this object.
    explicit TDFeWebService(TFscDFe* AOwner);
    virtual ~TDFeWebService() = default;
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    virtual void Clear();
    bool Executar();

    // The writer's options as the settings want them (alerts, accents, blanks, time zone).
    void AjustarOpcoes(::TGeradorOpcoes& Opcoes);

    const QByteArray& DadosMsg() const { return FPDadosMsg; }
    const QByteArray& EnvelopeSoap() const { return FPEnvelopeSoap; }
    const QByteArray& RetornoWS() const { return FPRetornoWS; }
    const QByteArray& RetWS() const { return FPRetWS; }
    const QString& Msg() const { return FPMsg; }
    const QString& URL() const { return FPURL; }
    const QString& Servico() const { return FPServico; }
    const QString& SoapAction() const { return FPSoapAction; }
    QString NomeClasse() const;

    virtual void FazerLog(const QString& Msg, bool Exibir);
    virtual void GerarException(const QString& Msg, const std::exception* E = nullptr);

protected:
    // Calls Clear, DefinirURL and DefinirServicoEAction in that order; an override that skips the
    // base must set these values itself.
    virtual void InicializarServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void DefinirEnvelopeSoap();
    virtual void SalvarEnvio();
    virtual void EnviarDados();
    virtual bool TratarResposta();
    virtual void SalvarResposta();
    // Also runs while an exception is unwinding, when anything it throws is swallowed.
    virtual void FinalizarServico() { }
    virtual QString GetUrlWsdl();
    virtual void AssinarXML(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
        const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature,
        const QString& MsgErro);
    virtual QString GerarMsgLog() { return {}; }
    virtual QString GerarMsgErro(const std::exception&) { return {}; }
    virtual QString GerarCabecalhoSoap();
    virtual QString GerarVersaoDadosSoap();
    virtual QString GerarUFSoap();
    virtual QString GerarPrefixoArquivo();

    // Prefix of the envelope tags; it must be one that FPSoapEnvelopeAtributtes declares.
    QString FPSoapVersion = QStringLiteral("soap12");
    QString FPSoapEnvelopeAtributtes = QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                                      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"");
    // Blank leaves out the whole SOAP header.
    QString FPHeaderElement = QStringLiteral("nfeCabecMsg");
    QString FPBodyElement = QStringLiteral("nfeDadosMsg");
    QString FPCabMsg;
    QByteArray FPDadosMsg; // UTF-8
    QByteArray FPEnvelopeSoap; // UTF-8
    QByteArray FPRetornoWS;
    // Cleared by EnviarDados and filled by no base step, so TratarResposta has to set it before
    // SalvarResposta writes it.
    QByteArray FPRetWS;
    QString FPMsg;
    QString FPURL;
    QString FPVersaoServico;
    TConfiguracoes* FPConfiguracoes;
    TFscDFe* FPDFeOwner;
    // File name suffixes for request and reply; an empty one turns off saving for that direction,
    // whatever the settings say.
    QString FPArqEnv, FPArqResp;
    QString FPServico;
    QString FPSoapAction;
    // Has no default and is handed to Enviar as it stands.
    QString FPMimeType;

private:
    void Reportar(const QString& Passo);
};
