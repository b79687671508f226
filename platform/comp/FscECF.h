#pragma once
// The fiscal printer (ECF) as the container holds it. Model 0 means no printer and refuses to
// start; every other model is served by an in-process virtual printer, since no printer driver is
// reachable here: a model with a serial link keeps its link settings but never opens the port.
//
// The virtual printer keeps its whole memory in one folder (Pasta): the state file "estado.json"
// (ECFVirtual.h) and the paper roll "bobina.txt", which doubles as the detail memory
// (ECFVirtualBobina.h).
//
// The folder is Pasta when set, else the TIVENCO_ECF_DIR environment variable, else "ECFVirtual"
// below the program's folder. The clock is the program's (platform/sys Clock), unless SetDataHora
// fixes the printer's own.
//
// States follow a real printer: a fiscal day opens with a Leitura X (estRequerX before it), ends
// with a reduction Z (estBloqueada for the rest of that calendar day), and a day left open past
// midnight demands its Z before anything else (estRequerZ). An operation refused in the current
// state raises EFscECF with the printer's message, and changes nothing.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TFscEAD;

// Numbers as the state ordinals callers compare against.
enum class TFscECFEstado {
    estNaoInicializada, // 0
    estDesconhecido, // 1
    estLivre, // 2
    estVenda, // 3
    estPagamento, // 4
    estRelatorio, // 5
    estBloqueada, // 6
    estRequerZ, // 7
    estRequerX, // 8
    estNaoFiscal, // 9
};

// The component's model list; the number is what the terminal stores.
enum class TFscECFModelo {
    ecfNenhum,
    ecfNaoFiscal,
    ecfBematech,
    ecfSweda,
    ecfDaruma,
    ecfSchalter,
    ecfMecaf,
    ecfYanco,
    ecfDataRegis,
    ecfUrano,
    ecfICash,
    ecfQuattro,
    ecfFiscNET,
    ecfEpson,
    ecfNCR,
    ecfSwedaSTX,
    ecfEscECF,
    ecfECFVirtual,
};

// The events raised after a printer document, in the order the container binds them.
enum class TFscECFDepois {
    AbreCupom,
    FechaCupom,
    FechaNaoFiscal,
    FechaRelatorio,
    AbreRelatorioGerencial,
    LeituraX,
    ReducaoZ,
    Sangria,
    Suprimento,
};

// A refusal or failure of the printer; Message() is the printer's own text.
class EFscECF : public Exception {
public:
    using Exception::Exception;
};

// The serial link; kept for the configuration, never opened by the virtual printer. Parity 0 none,
// 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a half, 2 two; handshake 0 none,
// 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR.
struct TFscECFDevice {
    int Baud = 9600;
    int Data = 8;
    int Parity = 0;
    int Stop = 0;
    int HandShake = 0;
    bool HardFlow = false;
    bool SoftFlow = false;
};

// A programmed tax rate and its total of the day. Indice is the two-digit position ("01").
struct TFscECFAliquota {
    QString Indice;
    double Aliquota = 0; // percent
    char Tipo = 'T'; // 'T' ICMS, 'S' ISSQN
    double Total = 0;
};

// A programmed payment means, non-fiscal voucher or management report, with its day total (or,
// for a report, how many were printed since the last Z).
struct TFscECFFormaPagamento {
    QString Indice;
    QString Descricao;
    bool PermiteVinculado = true;
    double Total = 0;
};
struct TFscECFComprovanteNaoFiscal {
    QString Indice;
    QString Descricao;
    QString Tipo; // "+" money in, "-" money out
    double Total = 0;
    int Contador = 0;
};
struct TFscECFRelatorioGerencial {
    QString Indice;
    QString Descricao;
    int Contador = 0;
};
// A non-taxed totaliser: "F1" substitution, "I1" exempt, "N1" not taxed (ICMS; "FS1", "IS1",
// "NS1" for ISSQN).
struct TFscECFTotalizadorNaoTributado {
    QString Indice;
    double Total = 0;
};

// The PAF-ECF identification printed on request of the fiscal menu.
struct TFscECFArquivoPAF {
    QString Nome;
    QString MD5;
};
// The configuration the software house declared in the program's functional analysis: the
// requirement profile and the functions the program was analysed with.
struct TFscECFParametrosPAF {
    QString PerfilRequisitos; // the profile letter of the state's table
    QString TipoFuncionamento, TipoDesenvolvimento, Integracao;
    // How a sale is recorded before its coupon (non-concomitance)
    bool PreVenda = false, DAVECF = false, DAVImpressoraNaoFiscal = false, DAVOS = false;
    // Special applications
    bool IndiceTecnicoProducao = false, PostoCombustiveis = false, RestauranteECF = false, RestauranteComum = false,
         FarmaciaManipulacao = false, OficinaConserto = false, TransportePassageiros = false;
    bool operator==(const TFscECFParametrosPAF&) const = default;
};
struct TFscECFIdentificacaoPAF {
    QString NumeroLaudo;
    QString VersaoER;
    struct {
        QString RazaoSocial, CNPJ, Endereco, Cidade, UF, CEP, Telefone, Contato, Email;
    } Empresa;
    struct {
        QString Nome, Versao;
        TFscECFArquivoPAF PrincipalExe;
    } Paf;
    TFscECFArquivoPAF ArquivoListaAutenticados;
    QList<TFscECFArquivoPAF> OutrosArquivos;
    QStringList ECFsAutorizados;
    // None in an identification declared before parameters were.
    std::optional<TFscECFParametrosPAF> Parametros;
};

// The last fiscal document of the memory. A linked voucher or report printed after a coupon
// does not count: the coupon stays the one a cancellation or a recovery is about.
enum class TFscECFTipoDocumento {
    Nenhum, // nothing printed yet
    CupomFechado,
    CupomCancelado, // a coupon cancelled while open
    Cancelamento, // the document cancelling a closed coupon
    Outro,
};
struct TFscECFUltimoDocumento {
    TFscECFTipoDocumento Tipo = TFscECFTipoDocumento::Nenhum;
    int COO = 0; // of the document itself
    int COOCupom = 0; // of the coupon it is or concerns (0 for other documents)
};

// A refusal scripted on the virtual printer: the Chamada-th request of Operacao (a method name:
// "AbreCupom", "VendeItem", "CancelaItemVendido", "SubtotalizaCupom", "EfetuaPagamento",
// "FechaCupom", "CancelaCupom"), counted from when it was scripted, answers Mensagem as the
// printer's error; Depois: only after the step was done (a printer that did the work and still
// reported an error).
struct TFscECFRecusa {
    QString Operacao;
    int Chamada = 1;
    bool Depois = false;
    QString Mensagem;
};

namespace ECFVirtual {
struct TFscECFMemoria; // the state kept in the folder
}

class TFscECF : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscECF(TComponent* AOwner = nullptr);
    ~TFscECF() override;

    QString About() const override { return QStringLiteral("FscECF"); }

    // ---- Set-up
    int Modelo() const { return FModelo; }
    // Refused while active.
    void SetModelo(int v);
    const QString& Porta() const { return FPorta; }
    void SetPorta(const QString& v);
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int v) { FTimeOut = v; }
    int Velocidade() const { return FDevice.Baud; }
    void SetVelocidade(int v) { FDevice.Baud = v; }
    TFscECFDevice& Device() { return FDevice; }
    const TFscECFDevice& Device() const { return FDevice; }
    const QString& Operador() const { return FOperador; }
    void SetOperador(const QString& v) { FOperador = v; }
    // The folder of the virtual printer's memory (see above); refused while active.
    QString Pasta() const;
    void SetPasta(const QString& v);
    // The signer of the memory files; the container hands its own.
    TFscEAD* EAD() const { return FEAD; }
    void SetEAD(TFscEAD* v) { FEAD = v; }

    bool Ativo() const { return FAtivo; }
    // Model 0 is refused; otherwise the printer's memory is loaded from its folder (a new printer
    // when the folder holds nothing). A damaged state file is refused with its reason.
    void Ativar();
    void Desativar();

    // ---- Data (an inactive printer has no serial, no state, and refuses the rest)
    QString NumECF() const; // "001"
    QString NumSerie() const;
    QString NumCupom() const; // COO of the last document, 6 digits
    QString NumCDC() const; // 4 digits
    QString NumGNF() const; // 6 digits
    QString NumGRG() const; // 6 digits
    QString NumCCF() const; // 6 digits
    QString NumCRZ() const; // 4 digits
    QString NumCRO() const; // 3 digits
    double GrandeTotal() const;
    double VendaBruta() const;
    double SubTotal() const; // of the open coupon
    double TotalPago() const; // of the open coupon
    int NumUltItem() const;
    TFscECFUltimoDocumento UltimoDocumento() const;
    // The printer's clock: the program's clock unless SetDataHora fixed one. Fails when the
    // printer does not answer.
    TDateTime DataHora() const;
    void SetDataHora(TDateTime v) { FDataHora = v; }
    // The fiscal day the printer is in: the open day, or today when no day is open.
    TDateTime DataMovimento() const;
    // estNaoInicializada while inactive; a printer that does not answer fails.
    TFscECFEstado Estado() const;
    bool GavetaAberta() const;
    QList<TFscECFAliquota> Aliquotas() const;
    QList<TFscECFFormaPagamento> FormasPagamento() const;
    QList<TFscECFComprovanteNaoFiscal> ComprovantesNaoFiscais() const;
    QList<TFscECFRelatorioGerencial> RelatoriosGerenciais() const;
    QList<TFscECFTotalizadorNaoTributado> TotalizadoresNaoTributados() const;
    // The lists above always carry the current totals; these exist because callers ask for the
    // reading before they walk a list.
    void LerTotaisAliquota();
    void LerTotaisFormaPagamento();
    void LerTotaisComprovanteNaoFiscal();
    void LerTotaisTotalizadoresNaoTributados();
    // The data of the last reduction Z as INI text: [ECF], [Totalizadores], [Aliquotas],
    // [OutrasICMS], [NaoFiscais], [FormasPagamento] (layout in FscECF.cpp). Before any Z the
    // counters read 0 and the dates are empty.
    QString DadosUltimaReducaoZ() const;
    QString GetDadosUltimaReducaoZ() const { return DadosUltimaReducaoZ(); }

    // ---- Fiscal coupon
    // An empty CPF_CNPJ opens a coupon of an unidentified consumer.
    void AbreCupom(const QString& CPF_CNPJ = QString(), const QString& Nome = QString(),
        const QString& Endereco = QString(), bool ModoPreVenda = false);
    // AliquotaECF: a rate index ("01", "T01"), a rate ("18", "18,00", "T18,00"), or "F", "I",
    // "N" (also "FF", "II", "NN", "F1", "I1", "N1"). ValorDescontoAcrescimo is a percentage when
    // DescontoAcrescimoTipo is "%", an amount when "$"; DescontoAcrescimo "D" discounts, "A"
    // surcharges.
    void VendeItem(const QString& Codigo, const QString& Descricao, const QString& AliquotaECF, double Qtd,
        double ValorUnitario, double ValorDescontoAcrescimo = 0, const QString& Unidade = QStringLiteral("UN"),
        const QString& DescontoAcrescimoTipo = QStringLiteral("%"),
        const QString& DescontoAcrescimo = QStringLiteral("D"), int CodDepartamento = -1);
    void CancelaItemVendido(int NumItem);
    // A negative amount is a discount on the subtotal, a positive one a surcharge.
    void SubtotalizaCupom(double DescontoAcrescimo = 0, const QString& MensagemRodape = QString());
    void EfetuaPagamento(const QString& CodFormaPagto, double Valor, const QString& Observacao = QString(),
        bool ImprimeVinculado = false, int CodMeioPagamento = 0);
    void FechaCupom(const QString& Observacao = QString(), int IndiceBMP = 0);
    // Cancels the open coupon, or the last document when it was a coupon (NumCOOCancelar 0 or
    // that coupon's COO).
    void CancelaCupom(int NumCOOCancelar = 0);

    // ---- Linked vouchers and management reports
    void AbreCupomVinculado(const QString& COO, const QString& CodFormaPagto, double Valor);
    void LinhaCupomVinculado(const QString& Linha);
    // Index 0 is the printer's default report.
    void AbreRelatorioGerencial(int Indice = 0);
    void LinhaRelatorioGerencial(const QString& Linha, int IndiceBMP = 0);
    // Closes the open management report or linked voucher.
    void FechaRelatorio();
    // The identification of the PAF-ECF as one whole management report.
    void PafMF_RelIdentificacaoPafECF(const TFscECFIdentificacaoPAF& Identificacao, int IndiceRelatorio = 0);
    // The configuration parameters the identification declares, as one whole management report;
    // EFscECF, nothing printed, when it declares none.
    void PafMF_RelParametrosConfiguracao(const TFscECFIdentificacaoPAF& Identificacao, int IndiceRelatorio = 0);

    // ---- Non-fiscal vouchers, cash movements and the drawer
    void AbreNaoFiscal(
        const QString& CPF_CNPJ = QString(), const QString& Nome = QString(), const QString& Endereco = QString());
    void RegistraItemNaoFiscal(const QString& CodCNF, double Valor, const QString& Obs = QString());
    void FechaNaoFiscal(const QString& Observacao = QString(), int IndiceBMP = 0);
    // Cancels the open non-fiscal voucher, or the last document when it was one.
    void CancelaNaoFiscal();
    void Sangria(double Valor, const QString& Obs, const QString& DescricaoCNF = QStringLiteral("SANGRIA"),
        const QString& DescricaoFPG = QStringLiteral("DINHEIRO"), int IndiceBMP = 0);
    void Suprimento(double Valor, const QString& Obs, const QString& DescricaoCNF = QStringLiteral("SUPRIMENTO"),
        const QString& DescricaoFPG = QStringLiteral("DINHEIRO"), int IndiceBMP = 0);
    void AbreGaveta();

    // ---- Readings and the reduction Z
    void LeituraX();
    // The X reading written to a file instead of the paper.
    void LeituraXSerial(const QString& NomeArquivo);
    // The virtual printer keeps its own clock: DataHora is not used.
    void ReducaoZ(TDateTime DataHora = 0);
    void LeituraMemoriaFiscal(TDateTime DataInicial, TDateTime DataFinal, bool Simplificada = false);
    void LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada = false);
    void LeituraMemoriaFiscalSerial(
        TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo, bool Simplificada = false);
    void LeituraMemoriaFiscalSerial(
        int ReducaoInicial, int ReducaoFinal, const QString& NomeArquivo, bool Simplificada = false);

    // ---- Memory files, signed with the EAD signer
    void PafMF_MFD_Espelho(TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo);
    void PafMF_MFD_Espelho(int COOInicial, int COOFinal, const QString& NomeArquivo);
    void PafMF_MFD_Cotepe1704(TDateTime DataInicial, TDateTime DataFinal, const QString& NomeArquivo);
    void PafMF_MFD_Cotepe1704(int COOInicial, int COOFinal, const QString& NomeArquivo);
    void PafMF_ArqMF_Binario(const QString& NomeArquivo, bool Assinar = true);
    void PafMF_ArqMFD_Binario(
        const QString& NomeArquivo, TDateTime DataInicial = 0, TDateTime DataFinal = 0, bool Assinar = true);

    // ---- Programming (only while no fiscal day is open)
    void ProgramaAliquota(double Aliquota, char Tipo = 'T', const QString& Posicao = QString());
    void ProgramaFormaPagamento(QString& Descricao, bool PermiteVinculado = true, const QString& Posicao = QString());
    void ProgramaComprovanteNaoFiscal(
        QString& Descricao, const QString& Tipo = QString(), const QString& Posicao = QString());
    void ProgramaRelatoriosGerenciais(QString& Descricao, const QString& Posicao = QString());

    // ---- Events
    // Raises the after-event of a document.
    void Dispara(TFscECFDepois evento);
    // Raises the out-of-paper error event.
    void DisparaSemPapel();

    std::function<void()> OnDepoisAbreCupom, OnDepoisFechaCupom, OnDepoisFechaNaoFiscal, OnDepoisFechaRelatorio,
        OnDepoisAbreRelatorioGerencial, OnDepoisLeituraX, OnDepoisReducaoZ, OnDepoisSangria, OnDepoisSuprimento;
    std::function<void()> OnErrorSemPapel, OnMsgPoucoPapel, OnMsgAguarde, OnErrorCancelaNaoFiscal,
        OnErrorFechaNaoFiscal, OnErrorFechaRelatorio, OnAguardandoRespostaChange, OnChangeEstado;
    // While a coupon request is with the printer; OnAguardandoRespostaChange fires when it turns
    // True (before the request) and False (after the answer, an error included).
    bool AguardandoResposta() const { return FAguardando; }
    // The request that is or was last with the printer (a method name, as in TFscECFRecusa).
    const QString& OperacaoAtual() const { return FOperacao; }

    // ---- The virtual device's conditions, for tests and demos
    // Out of paper: every printing operation fires OnErrorSemPapel and is refused.
    void SetSemPapel(bool v) { FSemPapel = v; }
    // Paper low: printing goes on, OnMsgPoucoPapel fires first.
    void SetPoucoPapel(bool v) { FPoucoPapel = v; }
    // Switched off or unplugged: activation and every request fail as a printer that does not
    // answer.
    void SetDesligada(bool v) { FDesligada = v; }
    // Drawer closed (or opened) by the operator.
    void SetGavetaAberta(bool v);
    // The paper roll file and the state file.
    QString ArquivoBobina() const;
    QString ArquivoEstado() const;
    // Scripted refusals (test equipment). Programmed in-process, or by the file "recusas.txt" in
    // the printer's folder, taken (and removed) when the printer is activated: one refusal a line,
    // "Operacao;Chamada;antes|depois;Mensagem", '#' starting a comment. A file that cannot be read
    // refuses the activation naming its line.
    void ProgramaRecusa(const TFscECFRecusa& Recusa);
    void LimpaRecusas();
    QString ArquivoRecusas() const;
    // Reads a refusal script's content; EFscECF naming the first line that is wrong.
    static QList<TFscECFRecusa> LeRecusas(const QByteArray& Conteudo);

    // The readers of the folder's files, on their content: EFscECF naming the fault.
    static void ConfereEstado(const QByteArray& Conteudo);
    static void ConfereBobina(const QByteArray& Conteudo);

private:
    using TFscECFMemoria = ECFVirtual::TFscECFMemoria;
    class TRequisicao; // one coupon request: the waiting flag, its event and the script
    friend class TRequisicao;
    struct TRecusaArmada {
        TFscECFRecusa Recusa;
        int Alvo = 0; // the request count of its operation that it refuses
    };
    void AvisaAguardando(bool v);
    // The refusal scripted for this request of op, counting it; null when none.
    std::optional<TFscECFRecusa> ProximaRecusa(const QString& op);
    void CarregaRecusas();
    void Exige() const; // active and answering
    TDateTime Relogio() const; // the clock, without asking the printer
    void Imprimindo(); // and with paper
    void ExigeLivre() const;
    void ExigeSemDocumento() const;
    void ExigeCupom(bool pagamento) const;
    void ExigeProgramavel() const;
    const TFscECFMemoria* FMemOuErro() const;
    // One management report holding the lines, closed even when a line fails.
    void RelatorioInteiro(const QStringList& Linhas, int IndiceRelatorio);
    // Keeps the new state, prints the lines and tells a change of state.
    void Conclui(const TFscECFMemoria& nova, const QStringList& linhas);
    // Starts a document: the next COO and the heading lines.
    QStringList Abre(TFscECFMemoria& m, const QString& tipo, const QString& titulo) const;
    void MovimentoCaixa(double Valor, const QString& Obs, const QString& DescricaoCNF, const QString& DescricaoFPG,
        TFscECFDepois evento);
    void GravaArquivo(const QString& NomeArquivo, const QStringList& linhas, bool assinar);
    void ImprimeMemoria(const QString& faixa, const QStringList& linhas, bool simplificada);
    QStringList DocumentosMFD(bool porData, double inicio, double fim) const;
    void Cotepe(bool porData, double inicio, double fim, const QString& faixa, const QString& NomeArquivo);
    int FModelo = 0;
    QString FPorta = QStringLiteral("/dev/ttyS0");
    int FTimeOut = 3;
    TFscECFDevice FDevice;
    QString FOperador;
    QString FPasta;
    TFscEAD* FEAD = nullptr;
    bool FAtivo = false;
    TDateTime FDataHora = 0;
    bool FSemPapel = false, FPoucoPapel = false, FDesligada = false;
    std::unique_ptr<TFscECFMemoria> FMem;
    bool FAguardando = false;
    QString FOperacao;
    QMap<QString, int> FChamadas;
    QList<TRecusaArmada> FRecusas;
};
