#pragma once
// TFscNFe: the component through which the system issues NF-e and NFC-e documents. On top of the
// DFe base it owns the note list and the web services, knows which answer codes mean authorised
// or cancelled, which schema and service each document takes, builds the NFC-e QR code and the
// contingency key, and links one DANFE printer.

#include "fiscal/nfce/FscDFe.h"
#include "fiscal/nfce/FscNFeDANFEClass.h"
#include "fiscal/nfce/dfeEventoNFe.h"
#include "fiscal/nfce/dfeNFe.h"
#include "platform/sys/Currency.h"

#include <QPointer>
#include <memory>

class TNotasFiscais;
class TWebServices;
namespace dfeNFe {
class TEventoNFe;
class TinutNFe;
} // namespace dfeNFe
class TFscNFe;

class EFscNFeException : public EFscDFeException {
public:
    using EFscDFeException::EFscDFeException;
};

// The correction letters waiting to be sent; EnviarCartaCorrecao copies them into the event batch.
class TCCeNFe {
public:
    int idLote = 0;
    dfeNFe::TInfEventoCollection Evento;
    dfeNFe::TInfEventoCollectionItem& AdicionarEvento();
};

class TCartaCorrecao {
public:
    TCCeNFe CCe;
};

class TFscNFe : public TFscDFe {
    Q_OBJECT
public:
    explicit TFscNFe(TComponent* AOwner = nullptr);
    ~TFscNFe() override;

    QString About() const override { return QStringLiteral("FscNFe Ver: 2.0.0a"); }
    QString GetNomeModeloDFe() const override;
    QString GetNameSpaceURI() const override { return QStringLiteral("http://www.portalfiscal.inf.br/nfe"); }
    QString NomeServicoToNomeSchema(const QString& NomeServico) const override;

    TConfiguracoesNFe* Configuracoes() const { return static_cast<TConfiguracoesNFe*>(TFscDFe::Configuracoes()); }
    TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
    TWebServices& WebServices() const { return *FWebServices; }
    dfeNFe::TEventoNFe& EventoNFe() const { return *FEventoNFe; }
    dfeNFe::TinutNFe& InutNFe() const { return *FInutNFe; }
    TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }

    TStatusFscNFe Status() const { return FStatus; }
    void SetStatus(TStatusFscNFe stNewStatus);

    TFscNFeDANFEClass* DANFE() const { return FDANFE; }
    void SetDANFE(TFscNFeDANFEClass* Value);
    // The linked DANFE; raises "Componente DANFE não associado." without one.
    TFscNFeDANFEClass& DANFEAssociado() const;

    // Answer codes.
    static bool CstatConfirmada(int AValue);
    static bool CstatProcessado(int AValue);
    static bool CstatCancelada(int AValue);
    // A denied note (110, 301 to 303): the authority keeps it and its number, and it is no sale.
    static bool CstatDenegada(int AValue);
    // The same codes as an SQL list of texts, "('110', '301', '302', '303')", for the queries
    // over STATUS_NFE.
    static QString ListaSqlCstatDenegada();
    // An event the authority registered (135, 136, or 155 past the deadline).
    static bool CstatEventoRegistrado(int AValue);
    static bool EhAutorizacao(TdfeVersaoDF AVersao, TdfeModeloDF AModelo, int AUFCodigo);

    static TSchemaNFe IdentificaSchema(const QString& AXML);
    QString GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);

    // Service lookups in the address table, for the configured model, state and environment.
    QString LerVersaoDeParams(TLayOut LayOutServico);
    void LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL);
    using TFscDFe::LerServicoDeParams;
    using TFscDFe::LerVersaoDeParams;
    QString GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente);
    // The NFC-e QR code. Layouts up to 3.10: the long query; 4.00: the version-2 "?p=" form,
    // offline (tpEmis 9) with day, total and digest. Raises when no CSC is configured.
    QString GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const QString& AChaveNFe, const QString& Destinatario,
        TDateTime DataHoraEmissao, Currency ValorTotalNF, Currency ValorTotalICMS, const QString& DigestValue,
        double Versao = 3.10, TdfeTipoEmissao TipoEmissao = teNormal);

    // Sends the list: refuses an empty one or more than 50 notes, signs and validates them all,
    // sends and, by receipt, polls. Raises on any refusal.
    bool Enviar(int ALote, bool Imprimir = true, bool Sincrono = false);
    bool Enviar(const QString& ALote, bool Imprimir = true, bool Sincrono = false);

    // The situation of the key given (the note list emptied first), else of every loaded note.
    bool Consultar(const QString& AChave = {});
    // Per loaded note: its situation, then one cancellation event; raises with the reason of
    // whatever was refused.
    bool Cancelamento(const QString& AJustificativa, int ALote = 0);
    // Sends the event batch; raises when the batch is refused.
    bool EnviarEvento(int idLote);
    // The batch emptied, then every correction letter copied into it and sent.
    bool EnviarCartaCorrecao(int idLote);
    // Voids a range of numbers of the configured model.
    bool Inutilizar(
        const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie, int ANumInicial, int ANumFinal);

    // The linked DANFE's event and voiding layouts, with no particular note.
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();

    // The base's mail, the status stNFeEmail while it is sent.
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem,
        const QStringList* sCC, const QStringList* Anexos, QIODevice* StreamNFe, const QString& NomeArq) override;
    // The first event's PDF, printed by the DANFE, mailed with the attachments given.
    void EnviarEmailEvento(const QString& sPara, const QString& sAssunto, const QStringList* sMensagem = nullptr,
        const QStringList* sCC = nullptr, const QStringList* Anexos = nullptr);

    // The 36-digit contingency key printed on a DANFE.
    static QString GerarChaveContingencia(const dfeNFe::TNFe& FNFe);

private:
    std::unique_ptr<TNotasFiscais> FNotasFiscais;
    std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
    std::unique_ptr<dfeNFe::TEventoNFe> FEventoNFe;
    std::unique_ptr<dfeNFe::TinutNFe> FInutNFe;
    std::unique_ptr<TWebServices> FWebServices;
    TStatusFscNFe FStatus = stIdle;
    QPointer<TFscNFeDANFEClass> FDANFE;
};
