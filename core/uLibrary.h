#pragma once
// The helper unit: free functions and process-wide variables every subsystem calls: the commit
// helper, the key generator and the one-statement queries on the shared connection, the shared
// records of the sale under way, and the text, number, date, check-digit, digest, scrambler and
// window helpers.

#include "platform/db/SQLConnection.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QChar>
#include <QDialog>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TSQLQuery;

class QKeyEvent;
class QWidget;
class TClientDataSet;
class TDataSet;
class TField;
class TDBGrid;

// ---- Shared records and process-wide variables (static storage: empty at start) ----

// The customer printed on the current sale's document.
struct TClienteCupom {
    int ID = 0; // contact id
    QString Cliente;
    QString Endereco;
    QString Numero;
    QString Complemento;
    QString Bairro;
    QString Cidade;
    QString UF;
    QString Cep;
    QString CPF; // CPF or CNPJ
    QString Identidade; // identity card or state registration
    QString Placa; // vehicle plate
    QString Odometro;
};

// Serial, grand total, date and time last read from the fiscal printer.
struct TDadosECF {
    QString Serial;
    double GT = 0;
    TDateTime Data;
    TDateTime Hora;
};

// The fuel dispensing chosen for the next sale item (ID 0: none).
struct TAbastecimento {
    int ID = 0;
    QString Num_Bico;
    TDateTime Data;
    TDateTime Hora;
    double Encerrante = 0;
    double Litros = 0;
    double Preco_Unit = 0;
    double Valor_Total = 0;
    int ID_Bico = 0;
    int ID_Bomba = 0;
    int ID_Tanque = 0;
    QString Automatico;
    QString NumeroDoc;
};

extern TSQLConnection* gConexao; // the shared connection, set by the connection module
extern int gIDEmpresa; // the current company
extern int gTipoDocFiscal; // the document kind: one of the cDoc values below
inline constexpr int cDocECF = 0; // fiscal-printer receipt
inline constexpr int cDocNFCe = 1; // NFC-e
inline constexpr int cDocSAT = 2; // CF-e SAT
inline constexpr int cDocListaPedidos = 3; // plain order list, no fiscal document
extern Currency gTotalDebitoCaixa; // day totals of CalculaTotaisCaixaDia
extern Currency gTotalCreditoCaixa;
extern TClientDataSet* gCdsEncerrantes; // meter readings of a sale's fuel items
extern TClientDataSet* gCdsBicos; // the pump map of the terminal file
extern TClienteCupom gClienteCupom;
extern TDadosECF gDadosECF;
extern TAbastecimento gAbastecimento;
extern TDateTime gDataDocECF; // date and time of the last fiscal-printer document
extern TDateTime gHoraDocECF;
// The company configuration (loaded with the settings) and the operator's profile (login).
extern int gTipoEmpresa;
extern int gTipoComissao;
extern double gMargemLucro;
extern int gTipoCalcPerc;
extern QString gAtualizarPreco;
extern QString gEstoqueNegativo;
extern QString gPermitirValorNegativo;
extern QString gNumPedSeq;
extern QString gControlarEstComp;
extern QString gVerificaGTIN;
extern QString gGerarGTIN;
extern QString gNomeApp; // the executable's name without its extension
extern QString gNomeImpressora; // the slip printer (cupom.ini)
extern int gIDPerfilUsuario;
extern int gTipoUsuario;

// ---- Commit helper and key generator ----

// Saves the dataset's pending changes (posting an edit or insert first) in one transaction, or,
// inside a user action's transaction, as part of it. A failure, the silent abort of a before-post
// check included, is shown as a plain message ("Operation aborted" for the abort), rolled back, and
// leaves the dataset as it was; inside an action it also dooms the action's transaction, whose
// commit then rolls everything back silently (EAbort). The result tells whether the save worked
// (callers may ignore it). Exceptions that are not of the general class pass on. A save of its own
// waits for a row another terminal holds as an action does (ExecutaAcaoConcorrente); inside an
// action run by ExecutaAcaoConcorrente a lock error is not shown but passes on, for the whole
// action to run again.
bool GravaAlteracoes(TClientDataSet* DataSet);
// Runs one user action's writes (Passo) as one transaction whose statements wait at most
// kEsperaBloqueio seconds for a row another terminal holds. A lock error (deadlock, update
// conflict, lock wait timed out) rolls the whole transaction back, so nothing it locked keeps the
// other side waiting, and the action runs again, after AntesDeRepetir (which puts the caller's
// datasets back as stored). An update conflict means the holder finished, so the action is tried
// again, after a short pause of random length, as long as others keep finishing (for at most
// kLimiteConcorrencia seconds); after kTentativasBloqueio waits that timed out, or past that limit,
// it raises EConflitoTerminais, and nothing stays written. Inside a transaction already open the
// action is part of that one: Passo runs in a savepoint and a lock error passes on to whoever owns
// the transaction.
inline constexpr int kEsperaBloqueio = 5;
inline constexpr int kTentativasBloqueio = 3;
inline constexpr int kLimiteConcorrencia = 20;
void ExecutaAcaoConcorrente(const std::function<void()>& Passo, const std::function<void()>& AntesDeRepetir = {});
// The operator's message when rows another terminal held were not let go in time; nothing of the
// action stands.
class EConflitoTerminais : public EDatabaseError {
public:
    EConflitoTerminais();
};
// What the operator reads of a write that failed: a row another terminal held (EConflitoTerminais,
// or a lock error of a write with no retry) in plain words, never the engine's text; any other
// failure by its own message.
QString MensagemFalhaGravacao(const std::exception& e);
// The same reason as a clause ("outro terminal está gravando..."; a full disk with the room to make
// and nothing to repeat), for a message that tells what was issued and not recorded.
QString MotivoFalhaGravacao(const std::exception& e);
// What the operator reads of an action that gave up: a row another terminal held as
// MensagemFalhaGravacao words it; any other error of the database engine under a sentence of ours
// that says nothing was recorded, the engine's text as its detail; any other failure by its own
// message.
QString MensagemDesistencia(const std::exception& e);
// Whether e, a lock error of a statement that waited DuracaoMs, is a wait for a row another
// terminal still holds that ran out (whatever code the engine gave it), rather than a holder that
// finished.
bool EsperaVencida(const std::exception& e, qint64 DuracaoMs);
// Inside an action run by ExecutaAcaoConcorrente, whether e is a lock error that the action answers
// by running again whole: a step that catches its own failures lets such an error pass on, unshown.
bool ConflitoDaAcao(const std::exception& e);
// A message of a step that an action may run more than once: inside an action run by
// ExecutaAcaoConcorrente it is shown once, after the action committed (never when it gave up);
// elsewhere at once.
void AvisaAoGravar(const std::function<void()>& Aviso);
// The next value of the table's generator <Tabela>_ID.
int RetornaProximoID(const QString& Tabela);
// A query on the shared connection with the given SQL lines, freed by its owner.
std::unique_ptr<TSQLQuery> Consulta(std::initializer_list<QString> linhas);
// Signs again, on the connection and in its open transaction, the stored rows of the table whose
// column Chave equals Valor (every row when Chave is empty): each over Colunas, as the row checks
// read it back ("*", or the table's list of signed columns). Answers how many.
int ReassinaLinhas(TSQLConnection& Conexao, const QString& Tabela, const QString& Colunas = QStringLiteral("*"),
    const QString& Chave = QString(), int Valor = 0);

// ---- Queries on products, stock and prices (company filter gIDEmpresa where it applies) ----

double RetornaCustoProdComposto(int IDProduto); // sum of quantity x purchase price of the parts
bool AtualizaEstoque(int IDProduto, double Quantidade); // sets the company's absolute quantity
// Adds the signed Quantidade to the stored quantity of the product in that company (negative for
// an exit); the sale's stock movement uses it. False when the company has no stock row for it.
// Inside a transaction a lock error passes on to its owner; on its own the statement is an action.
bool MovimentaEstoqueEmpresa(int IDProduto, int IDEmpresa, double Quantidade);
double RetornaEstoque(int IDProduto); // the company's quantity, 0 without a stock row
// Adds the signed Quantidade to the product's own counter (PRODUTOS.ESTOQUE) in one statement and
// signs the row again, as an action of its own (ExecutaAcaoConcorrente) or part of the open one.
void MovimentaEstoqueProduto(int IDProduto, double Quantidade);
int RetornaTipoProduto(int IDProduto);
bool VerificaEstoqueSuficiente(int IDProduto, double Quantidade); // product counter >= Quantidade
bool VerificaFechamentoEstoque(TDateTime Data); // the company's stock of that month is closed
// Tipo 0: purchase price, 1: sale price; any other Tipo raises EConvertError before any SQL.
void AtualizaPrecoProduto(int IDProduto, int Tipo, Currency Valor);
int RetornaProximoNumeroTamanho();
QString RetornaDescricaoProduto(int IDProduto);
void AtualizaProdutoFornecedor(int IDProduto, int IDFornecedor, double Valor, TDateTime Data);
void InsereProdutoAliquota(int IDProduto, const QString& UF, const QString& CST, const QString& CFOP,
    const QString& CSOSN, double Aliquota, double ReducaoBase);
// Gives each product (or the one product when IDProduto > 0) without a stock row of the company a
// row holding Quantidade when above 0, else the product's own counter as a whole number.
bool CriaEstoqueEmpresa(int IDProduto, int IDEmpresa, double Quantidade);

// ---- Queries on sales, cash and fiscal rows ----

bool VerificaNumeroPedido(const QString& NumPedido);
// Fills gTotalDebitoCaixa and gTotalCreditoCaixa with the day's movements, of the registers of
// terminal Caixa when it is given.
void CalculaTotaisCaixaDia(TDateTime Data, const QString& Caixa = QString());
int ContaFormaPagVinculada(int IDPedido); // cheque and card payments that need a linked slip
QString RetornaNumeroMesa(int IDMesa);
void AtualizaStatusMesa(int IDMesa, int Status);
int RetornaUltimoCOO(const QString& Caixa);
int RetornaUltimoPedido(const QString& Caixa);
// First and last NUM_ORDEM of the company's day; no row: Primeiro empty, Ultimo unchanged.
void RetornaFaixaRegistro61(QString& Primeiro, QString& Ultimo, TDateTime Data);
// Records of an open query, counted by walking it; it is left on its first record.
int ContaRegistros(TDataSet* Query);

// ---- Queries on service orders ----

TDateTime RetornaTempoGastoOS(int IDOS);
QString RetornaServicoRealizadoOS(int IDOS);

// ---- Queries on fuel pumps, nozzles and tanks ----

double RetornaEstoqueBico(const QString& NumBico);
// Appends one row per meter-reading line of the sale's fuel items (grouped: one per tank, pump,
// nozzle and automatic flag, lowest start and highest end reading). Earlier rows are kept.
void CarregaEncerrantesPedido(TClientDataSet* DataSet, int IDPedido, bool Agrupado);
// Acumulado "N": that day only; any other text: from that day on.
double RetornaLitrosBico(const QString& NumBico, int IDProduto, int Status, TDateTime Data, const QString& Acumulado);
// Also from (Sentido 1) or up to (else) the time of day Hora.
double RetornaLitrosBicoHorario(const QString& NumBico, int IDProduto, int Status, TDateTime Data,
    const QString& Acumulado, TDateTime Hora, int Sentido);
double RetornaVolumePlacasBico(int IDBico, TDateTime Data);
QString RetornaBicoConcentrador(int IDProduto);
int ContaBicos();
bool VerificaBicoCadastrado(const QString& NumBico);
bool VerificaBombaCadastrada(int NumBomba);
bool VerificaTanqueCadastrado(int NumTanque);
// A new, empty in-memory dataset each call (the previous one is freed): TANQUE, BOMBA, BICO, EI,
// EF, AUTO; and TANQUE, BOMBA, BICO.
void CriaCdsEncerrantes();
void CriaCdsBicos();
// Frees both shared datasets (program end).
void LiberaCdsCompartilhados();

// The one scrambler key of the program: operator passwords, the scrambled values of the terminal
// file and the SPED access password all use it, so a value written by one part reads back in another.
// It lies in 0x80..0x9F on purpose: printable ASCII (0x20..0x7E) scrambles into 0xA0..0xFF, so a
// scrambled printable value holds no control character, line break, blank (code up to 32), "=" or ";"
// and passes the INI layer and its trimming untouched, and never lands on the C1 codes 0x80..0x9F that
// the Windows code page lacks. The only printable character that becomes a Unicode space (U+00A0) is "?".
inline constexpr quint8 cChaveSistema = 0x9F;

// ---- Text ----

// The text without the blanks (codes up to 32) at both ends, as the classic Trim: unlike
// QString::trimmed it keeps U+00A0, which a scrambled "?" becomes.
QString TrimBrancos(const QString& Texto);
// Trimmed of blanks (codes up to 32), then left-padded with "0" to Tamanho; never cut.
QString ZerosEsquerda(const QString& Texto, int Tamanho);
// Lado 0: spaces on the left; Lado 1: on the right; anything else, or a text already as long: unchanged.
QString CompletaEspacos(const QString& Texto, int Lado, int Tamanho);
// The digits "0".."9" of the text, in order.
QString SomenteNumeros(const QString& Texto);
// Every character equal to the one-character Caractere becomes Novo; a longer Caractere matches nothing.
QString SubstituiCaractere(const QString& Texto, const QString& Caractere, const QString& Novo);
// The text without "&"; its first character, when not "&", stands twice at the start (the menu-item
// store drops it where it needs the plain caption).
QString RemoveEComercial(const QString& Texto);
// The Posicao-th field (1-based) of the text split at the one-character Separador; a Posicao of 0, below
// or past the last separator gives the last field. The main data module's RetornaCampo is this walk.
QString RetornaCampo(const QString& Texto, const QString& Separador, int Posicao);
// The Posicao-th part of a "/"-separated list (30/60/90) as an integer; EConvertError when it is not one.
int RetornaNumeroPosicao(int Posicao, const QString& Texto);
// The value rounded to Decimais decimals (regional separator, no grouping), left-padded with spaces
// to Tamanho; never cut.
QString FormataValorEsquerda(int Tamanho, int Decimais, double Valor);
// A tank volume "99.999,999": "0.000", zero-padded to 9, a "." before the last seven characters.
QString FormataEstoqueTanque(double Valor);
// True when the text converts to a 32-bit integer.
bool VerificaInteiro(const QString& Texto);

// ---- Numbers ----

// The value cut, never rounded, to Decimais decimals through its 15-digit regional text, so the
// regional settings decide how it is written and read back. More than four kept decimals round to
// four, ties to even. EConvertError for a negative Decimais, a value that is not a number or one
// beyond the Currency range; a magnitude below 0.00001 is 0.
Currency TruncaValor(int Decimais, double Valor);

// A value of money in whole cents, rounded half away from zero; what is not a number is 0.
long long EmCentavos(double Valor);

// A sale's discount or surcharge shared over its items in proportion to their values, in cents, by
// the largest remainder (rateio::Rateia): the shares add up to Valor exactly, none goes below zero
// and, for a Valor not above the items' total, none above its item. Nothing is shared over no
// items or a total of zero. Every document, book and file that states an item's part of the sale's
// discount or surcharge takes it from the one rule, RateioDosItens, built on the same sharing.
std::vector<double> RateiaValor(double Valor, const std::vector<double>& Itens);

// What the till charges for an item: quantity times unit price, less its own discount, plus its own
// surcharge, worked out exactly on the decimals the row holds (four of each figure) and then cut,
// never rounded, to Decimais (0 to 4; the terminal's gDecimais). 2 x 24,90 - 49,57 is 0,23 and
// 0,333 kg x 9,99 is 3,32 at two decimals. EConvertError beyond the Currency range.
Currency ValorCobradoItem(double Quantidade, double Unitario, double Desconto, double Acrescimo, int Decimais);

// An item of a sale as the till stored it: its row's ID, quantity, unit price, what it charged
// (VALOR_COBRADO; VALOR_TOTAL on a row without it, cut when read) and its own discount and
// surcharge; and, once the payments were confirmed (Rateado), its stored shares of the sale's.
struct TItemVenda {
    long long Id = 0;
    double Quantidade = 0, Unitario = 0, Total = 0, Desconto = 0, Acrescimo = 0;
    bool Rateado = false;
    double DescontoRateio = 0, AcrescimoRateio = 0;
};

// The columns of a sale's item (table alias i) that TLeitorItemVenda reads, for a select list.
QString ColunasItemVenda();

// Reads TItemVenda from the current row of an open query whose select list holds ColunasItemVenda(),
// as ItemVendaAtual reads the order's dataset; the fields are looked up once.
class TLeitorItemVenda {
public:
    explicit TLeitorItemVenda(TDataSet& Consulta);
    TItemVenda operator()() const;

private:
    TField *FId, *FQuantidade, *FValor, *FTotal, *FCobrado, *FDesconto, *FAcrescimo, *FDescontoRateio,
        *FAcrescimoRateio;
};

// An item's shares of the sale's own discount and surcharge, in cents.
struct TRateioItem {
    long long Desconto = 0, Acrescimo = 0;
};

// The one rule that shares a sale's discount and surcharge over its items: in proportion to what
// each charged (Total cut to the till's Decimais, 2 when not given), by the largest remainder in
// the order of the items' IDs (rateio::Rateia), no item taking a share of the discount above what
// it is worth after its own discount and surcharge (what it charged). The shares add up to the
// sale's exactly. When every item holds stored shares that add up to the sale's, those are the
// shares. Exception, with the operator's message, when the discount is above what the items
// charged or a surcharge has no item of any value to go on. The result is in the order given.
std::vector<TRateioItem> RateioDosItens(
    const std::vector<TItemVenda>& Itens, double DescontoVenda, double AcrescimoVenda, int Decimais);

// What a note states for an item, in cents: its gross value (vProd), its discount (vDesc) and its
// surcharge (vOutro).
struct TValoresItem {
    long long Bruto = 0, Desconto = 0, Acrescimo = 0;
};

// The items of a sale as its NF-e or NFC-e states them, and so every book and file that reports the
// note: the gross is quantity (four decimals) times price (ten decimals) rounded to the cent, half
// away from zero; the discount is the item's own, its share of DescontoVenda (RateioDosItens), and
// the cent that the till's cut left off; the surcharge likewise. Each item nets what was charged
// for it; its discount is never above its gross (a share past it comes off the item's surcharge
// instead); the sale nets the items' charged sum less
// DescontoVenda plus AcrescimoVenda. The result is in the order given; RateioDosItens' Exception
// when the sale's discount cannot be shared.
std::vector<TValoresItem> ValoresDosItens(
    const std::vector<TItemVenda>& Itens, double DescontoVenda, double AcrescimoVenda, int Decimais);

// An item's ICMS on Valor, what it charged net of its unconditional discounts (its own and its
// share of the sale's) and with its surcharges: the base reduced by Reducao percent and cut to
// DecimaisBase decimals, its ICMS at Aliquota cut to Decimais, where the situation (the CST's last
// two digits) has an ICMS of the seller's own (00, 10, 20); the substitution's base enlarged by MVA
// percent and its ICMS at Aliquota, the own ICMS not deducted, where it has one (10, 60, 70). In
// exact decimals; what the situation has not is 0.
struct TICMSItem {
    Currency Base, Icms, BaseST, IcmsST;
};
TICMSItem ICMSDoItem(Currency Valor, const QString& Situacao, double Reducao, double Aliquota, double MVA,
    int DecimaisBase, int Decimais);

// "P": (100 + Percentual) / 100; "N": (100 - Percentual) / 100; any other Tipo: 0.
double RetornaFatorPercentual(const QString& Tipo, double Percentual);

// ---- Dates ----

TDateTime DataAtual(); // today at 00:00
TDateTime HoraAtual(); // the time of day
// The same date and time with the day set to the first, or the last day of the month.
TDateTime PrimeiroDiaMes(TDateTime Data);
TDateTime UltimoDiaMes(TDateTime Data);
bool AnoBissexto(TDateTime Data);

// ---- Check digits ----

// The two check digits against the last two characters. "/", "-" and "." are skipped; any other
// non-digit before the last two characters raises EConvertError. The digit count is not tested.
bool ValidaCNPJ(const QString& CNPJ);
bool ValidaCPF(const QString& CPF);
// Exactly 13 characters, the first 12 digits, the last the EAN-13 check digit of those 12.
bool ValidaEAN13(const QString& Codigo);
// A postal code: eight digits, optionally written "99999-999" or "99.999-999", not all zeros.
bool ValidaCEP(const QString& CEP);

// ---- Digests, fixed-width filler and scrambler ----

// The row signature of the dataset's current record: MD5Texto of its fields' text forms in field
// order (MD5REGISTRO, COO_1 and CCF_1 skipped), with the regional settings.
QString GeraMD5Registro(TDataSet* DataSet);
// MD5 of the text's ASCII form (every code above 127 becomes "?"), 32 upper-case hex digits.
QString MD5Texto(const QString& Texto);
// MD5 of the file's bytes, 32 upper-case hex digits; EInOutError when it cannot be read.
QString MD5Arquivo(const QString& Arquivo);
// Exactly Tamanho characters: the text cut, or filled on the right with "?"; empty for Tamanho <= 0.
QString CompletaInterrogacao(const QString& Texto, int Tamanho);
// Each character's low byte XOR Chave; applying it twice gives back any text of codes up to 255.
QString EmbaralhaTexto(const QString& Texto, quint8 Chave);

// ---- Windows, files and the running program ----

// Puts the Portuguese captions into the standard dialogs for the rest of the process.
void TraduzDialogos();
// A Yes/No question titled "Confirmação" with the question icon; True only on Yes.
bool PedeConfirmacao(const QString& Mensagem);
// A text box with a title and a prompt; False when cancelled (Valor then unchanged). MaxLength
// above 0 limits what can be typed.
bool InputQuery(const QString& Titulo, const QString& Prompt, QString& Valor, int MaxLength = 0);
// Enter (Key 13) outside a grid: Key := 0 and the focus moves to the next control, as Tab would.
void EnterMudaCampo(QWidget* Form, QChar& Key);
// A click on a grid title: a data field that is not a blob or memo becomes the order of the dataset
// the grid shows and its title turns light blue, the other titles back to the face colour; a column
// that cannot sort only clears the highlight. Nothing when the dataset is closed.
void OrdenaColunaGrid(TClientDataSet* DataSet, TDBGrid* Grid, int Column);
// The buttons BtnExcluir, BtnCancelar, BtnConfirmar, BtnIncluir of a record window's frame, by the
// dataset's state; a button whose tag property is not 0 (other than BtnCancelar) is left alone.
void HabilitaBotoesFrame(QWidget* Frame, TDataSet* DataSet);

// When the window holds at least one edit box and Key is "," or ".", Key becomes the regional
// decimal separator, so that both keys type it.
void AjustaSeparadorDecimal(QWidget* Form, QChar& Key);

// Creates the window as a top-level window of the program, shows it modally and frees it whatever
// the outcome; Form points at it while it is shown and is null afterwards.
template <class TForm> void AbreFormModal(TForm*& Form)
{
    std::unique_ptr<TForm> janela = std::make_unique<TForm>();
    Form = janela.get();
    struct Limpa {
        TForm*& f;
        ~Limpa() { f = nullptr; }
    } limpa { Form };
    janela->exec();
}

// The program's version as major.minor.release.build (the application version, else the build's;
// missing numbers 0).
QString RetornaVersaoExe();
// A file that holds passwords or keys: created empty when missing, and readable and writable by its
// owner only in any case. EInOutError when it cannot be.
void CriaArquivoPrivado(const QString& Arquivo);
// The machine's first non-loopback IPv4 address; "127.0.0.1" when it has none.
QString RetornaIPLocal();
// Rewrites the text file without its lines that begin with "EAD"; each kept line ends with CR LF and
// a file that keeps any line ends with one more CR LF. Nothing when the file does not exist; when it
// cannot be read or rewritten, EInOutError and the file stays as it was.
void RemoveAssinaturaEAD(const QString& Arquivo);
// When the SAT library named is the simulator and TIVENCO_SATSIM_DIR is unset, points it at
// "satsim" below the program's folder, so the simulated device keeps its state there.
void PreparaSATSimulado(const QString& NomeDLL);
// The slip printer named in cupom.ini (section IMPRESSORA, key NOME), read now; " " when none.
QString NomeImpressoraCupom();
