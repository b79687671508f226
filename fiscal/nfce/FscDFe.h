#pragma once
// TFscDFe: the base of the fiscal-document components. It owns the settings and the signing and
// transport facade, keeps the two in step from construction on, and answers where each
// web service lives and which schema file checks each message.

#include "fiscal/nfce/FscDFeConfiguracoes.h"
#include "fiscal/nfce/FscDFeSSL.h"
#include "platform/comp/Component.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Called when sending fails; setting Retentar sends again, Tratado swallows the failure.
using TFscDFeOnTransmitError = std::function<void(int HttpError, int InternalError, const QString& URL,
    const QString& DadosEnviados, const QString& SoapAction, bool& Retentar, bool& Tratado)>;

class QIODevice;
class TRUDaDozo;

class TFscDFe : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscDFe(TComponent* AOwner = nullptr);
    ~TFscDFe() override;

    QString About() const override { return QStringLiteral("FscDFe Ver: 0.1.0a"); }
    virtual QString GetNomeModeloDFe() const { return {}; }
    virtual QString GetNameSpaceURI() const { return {}; }
    virtual QString NomeServicoToNomeSchema(const QString& NomeServico) const;

    TConfiguracoes* Configuracoes() const { return FPConfiguracoes; }
    TDFeSSL& SSL() const { return *FSSL; }

    TDFeSSLAntesDeAssinar OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
    void SetOnAntesDeAssinar(const TDFeSSLAntesDeAssinar& Value) { FSSL->AntesDeAssinar = Value; }
    TFscGravarLog OnGerarLog;
    TFscDFeOnTransmitError OnTransmitError;
    std::function<void()> OnStatusChange;

    // The service-address table.
    void LerParamsIni(bool ApenasSeNaoLido);
    void LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao, QString& URL);
    virtual void LerServicoDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
        const QString& NomeServico, double& Versao, QString& URL);
    virtual double LerVersaoDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
        const QString& NomeServico, double VersaoBase);
    virtual QString LerURLDeParams(const QString& ModeloDFe, const QString& UF, TdfeTipoAmbiente TipoAmbiente,
        const QString& NomeServico, double VersaoBase);

    void AchaArquivoSchema(const QString& NomeSchema, double& Versao, QString& ArqSchema);

    // The content is written as the UTF-8 bytes it is, with the UTF-8 declaration put in front
    // when it has none; ConteudoEhUTF8 changes nothing, since every XML here is UTF-8.
    bool Gravar(
        const QString& NomeArquivo, QByteArray ConteudoXML, const QString& aPath = {}, bool ConteudoEhUTF8 = true);

    // The mail sender, not owned: cleared when it is destroyed.
    TRUDaDozo* MAIL() const;
    void SetMAIL(TRUDaDozo* Value);
    // Recipients split on ";" (or "," when there is none), double quotes grouping a part; the
    // document goes first under NomeArq, then the files of Anexos.
    virtual void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
        const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamNFe, const QString& NomeArq);

    void FazerLog(const QString& Msg, bool& Tratado);
    // Raises EFscDFeException unless the log handler takes the error.
    void GerarException(const QString& Msg, const std::exception* E = nullptr);

protected:
    using TFabricaConfiguracoes = std::function<TConfiguracoes*(TFscDFe*)>;
    // Derived components pass the factory of their settings (a virtual factory is not
    // dispatched to the derived class from inside this constructor).
    TFscDFe(TComponent* AOwner, const TFabricaConfiguracoes& CreateConfiguracoes);

private:
    void Inicializar(const TFabricaConfiguracoes& CreateConfiguracoes);
    std::optional<QString> LerValor(const QString& Secao, const QString& Chave) const;

    std::unique_ptr<TDFeSSL> FSSL;
    TConfiguracoes* FPConfiguracoes = nullptr; // owned through the component tree
    QStringList FListaDeSchemas;
    // Sections by lower-case name; each keeps its keys in file order (lower-case name, value).
    QHash<QString, QList<QPair<QString, QString>>> FPIniParams;
    bool FPIniParamsCarregado = false;
    QPointer<TRUDaDozo> FMAIL;
};
