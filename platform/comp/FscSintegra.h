#pragma once
// The Sintegra file of Convênio ICMS 57/95 (126-byte lines, Windows-1252, CR LF) as the
// validator reads it. The callers fill the register lists; GeraArquivo writes them in the
// layout's record order with the totalisation of record 90, then empties the lists.
//
// Numbers are digits only and zero-filled: a value too long for its field stops the file naming
// record and field; texts are cut to their width. Nothing is left under the file's name when a
// line cannot be written.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/LinhaFixa.h"

#include <QString>
#include <deque>
#include <vector>

enum class TVersaoValidador { vv523, vv524 };

struct TRegistro10 {
    QString FCNPJ, FInscricao, FRazaoSocial, FCidade, FEstado, FTelefone;
    TDateTime FDataInicial, FDataFinal;
    QString FCodigoConvenio, FNaturezaInformacoes, FFinalidadeArquivo;
};

struct TRegistro11 {
    QString FEndereco, FNumero, FComplemento, FBairro, FCep, FResponsavel, FTelefone;
};

struct TRegistro50 {
    QString FCPFCNPJ, FInscricao;
    TDateTime FDataDocumento;
    QString FUF, FModelo, FSerie;
    qint64 FNumero = 0;
    QString FCfop, FEmissorDocumento;
    double FValorContabil = 0, FBasedeCalculo = 0, FIcms = 0, FIsentas = 0, FOutras = 0, FAliquota = 0;
    QString FSituacao;
};

struct TRegistro51 {
    QString FCPFCNPJ, FInscricao;
    TDateTime FDataDocumento;
    QString FEstado, FSerie, FString; // FString: the document's number
    QString FCfop;
    double FValorContabil = 0, FValorIpi = 0, FValorIsentas = 0, FValorOutras = 0;
    QString FSituacao;
};

struct TRegistro53 {
    QString FCPFCNPJ, FInscricao;
    TDateTime FDataDocumento;
    QString FEstado, FModelo, FSerie, FString; // FString: the document's number
    QString FCfop, FEmitente;
    double FBaseST = 0, FIcmsRetido = 0, FDespesas = 0;
    QString FSituacao, FCodigoAntecipacao;
};

struct TRegistro54 {
    QString FCPFCNPJ, FModelo, FSerie;
    qint64 FNumero = 0;
    QString FCFOP, FCST;
    int FNumeroItem = 0;
    QString FCodigo, FDescricao; // the description goes to the 75 only
    double FQuantidade = 0, FValor = 0, FValorDescontoDespesa = 0, FBasedeCalculo = 0, FBaseST = 0, FValorIpi = 0,
           FAliquota = 0;
};

struct TRegistro60M {
    TDateTime FEmissao;
    QString FNumSerie;
    int FNumOrdem = 0;
    QString FModeloDoc;
    int FCooInicial = 0, FCooFinal = 0, FCRZ = 0, FCRO = 0;
    double FVendaBruta = 0, FValorGT = 0;
};

// 60A, 60D and 60I belong to the 60M of the same day and printer.
struct TRegistro60A {
    TDateTime FEmissao;
    QString FNumSerie, FStAliquota;
    double FValor = 0;
};

struct TRegistro60D {
    TDateTime FEmissao;
    QString FNumSerie, FCodigo;
    double FQuantidade = 0, FValor = 0, FBaseDeCalculo = 0;
    QString FStAliquota;
    double FValorIcms = 0;
};

struct TRegistro60I {
    TDateTime FEmissao;
    QString FNumSerie, FModeloDoc;
    int FCupom = 0, FItem = 0;
    QString FCodigo;
    double FQuantidade = 0, FValor = 0, FBaseDeCalculo = 0;
    QString FStAliquota;
    double FValorIcms = 0;
};

struct TRegistro60R {
    QString FMesAno, FCodigo; // FMesAno "MMYYYY"
    double FQtd = 0, FValor = 0, FBaseDeCalculo = 0;
    QString FAliquota;
};

struct TRegistro61 {
    TDateTime FEmissao;
    QString FModelo, FSerie, FSubSerie;
    int FNumOrdemInicial = 0, FNumOrdemFinal = 0;
    double FValor = 0, FBaseDeCalculo = 0, FValorIcms = 0, FIsentas = 0, FOutras = 0, FAliquota = 0;
};

struct TRegistro61R {
    QString FMesAno, FCodigo; // FMesAno "MMYYYY"
    double FQtd = 0, FValor = 0, FBaseDeCalculo = 0, FAliquota = 0;
};

struct TRegistro70 {
    QString FCPFCNPJ, FInscricao;
    TDateTime FDataDocumento;
    QString FUF, FModelo, FSerie, FSubSerie;
    qint64 FNumero = 0;
    QString FCfop;
    double FValorContabil = 0, FBasedeCalculo = 0, FIcms = 0, FIsentas = 0, FOutras = 0;
    QString FCifFobOutros, FSituacao;
};

struct TRegistro71 {
    QString FCPFCNPJTomador, FInscricaoTomador;
    TDateTime FDataDocumento;
    QString FUFTomador, FModelo, FSerie, FSubSerie;
    qint64 FNumero = 0;
    QString FUFRemetente, FCPFCNPJRemetente, FInscricaoRemetente;
    TDateTime FDataNota;
    QString FModeloNota, FSerieNota;
    qint64 FNumeroNota = 0;
    double FValorNota = 0;
};

struct TRegistro74 {
    TDateTime FData;
    QString FCodigo;
    double FQuantidade = 0, FValorProduto = 0;
    QString FCodigoPosse, FCNPJPossuidor, FInscricaoPossuidor, FUFPossuidor;
};

struct TRegistro75 {
    TDateTime FDataInicial, FDataFinal;
    QString FCodigo, FCodigoNCM, FDescricao, FUnidade;
    double FAliquotaIPI = 0, FAliquotaICMS = 0, FReducaoBaseCalculo = 0, FBaseST = 0;
};

// A phone as area code and number, the prefixes dialled before them dropped: a trunk "0" and
// the carrier code after it, an international "00", the country code 55. Register 11's
// twelve-digit phone; a longer number keeps its area code and last nine digits.
QString TelefoneSintegra(const QString& Telefone);
// The same phone in register 10's ten-digit fax, a layout older than the mobile's ninth digit:
// the area code and the last eight digits. A phone never stops the file.
QString FaxSintegra(const QString& Telefone);
// The informant's state registration in registers 10 and 90: its digits, or "ISENTO" for an
// exempt taxpayer.
QString InscricaoSintegra(const QString& Inscricao);

// One reduction's 60A lines: one line per situação, a situação given twice (two service rates,
// a cancellation of goods and one of services) summed, in the order each first came.
std::vector<TRegistro60A> Resumo60A(const std::vector<TRegistro60A>& Registros);
// The 60R lines: one per month, product and situação, whichever printers sold it (the record
// names no printer), summed, by month and code.
std::vector<TRegistro60R> Resumo60R(const std::vector<TRegistro60R>& Registros);

// Each register's line, as GeraArquivo writes it; a writer that reads its own rows writes the
// same lines with these.
TLinhaFixa Sintegra10(const TRegistro10& r);
TLinhaFixa Sintegra11(const TRegistro11& r);
TLinhaFixa Sintegra50(const TRegistro50& r);
TLinhaFixa Sintegra51(const TRegistro51& r);
TLinhaFixa Sintegra53(const TRegistro53& r);
TLinhaFixa Sintegra54(const TRegistro54& r);
TLinhaFixa Sintegra60M(const TRegistro60M& r);
TLinhaFixa Sintegra60A(const TRegistro60A& r);
TLinhaFixa Sintegra60D(const TRegistro60D& r);
TLinhaFixa Sintegra60I(const TRegistro60I& r);
TLinhaFixa Sintegra60R(const TRegistro60R& r);
TLinhaFixa Sintegra61(const TRegistro61& r);
TLinhaFixa Sintegra61R(const TRegistro61R& r);
TLinhaFixa Sintegra70(const TRegistro70& r);
TLinhaFixa Sintegra71(const TRegistro71& r);
TLinhaFixa Sintegra74(const TRegistro74& r);
TLinhaFixa Sintegra75(const TRegistro75& r);

class TFscSintegra : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscSintegra(TComponent* AOwner = nullptr);

    QString About() const override { return QStringLiteral("FscSintegra"); }

    QString FileName;
    TVersaoValidador VersaoValidador = TVersaoValidador::vv524;

    TRegistro10 Registro10;
    TRegistro11 Registro11;
    std::vector<TRegistro50> Registros50;
    std::vector<TRegistro51> Registros51;
    std::vector<TRegistro53> Registros53;
    std::vector<TRegistro54> Registros54;
    std::vector<TRegistro60M> Registros60M;
    std::vector<TRegistro60A> Registros60A;
    std::vector<TRegistro60D> Registros60D;
    // A month's coupon items: a deque grows without moving what it holds, where a vector would
    // for a moment hold every item twice.
    std::deque<TRegistro60I> Registros60I;
    std::vector<TRegistro60R> Registros60R;
    std::vector<TRegistro61> Registros61;
    std::vector<TRegistro61R> Registros61R;
    std::vector<TRegistro70> Registros70;
    std::vector<TRegistro71> Registros71;
    std::vector<TRegistro74> Registros74;
    // One line per product code: the first register added for a code is the one written.
    std::vector<TRegistro75> Registros75;

    // Writes FileName: 10, 11, 50, 51, 53, 54, each 60M followed by its 60A (Resumo60A), 60D
    // and 60I, the 60R (Resumo60R) after the last 60M, 61, 61R, 70, 71, 74, 75 and 90. Empties
    // the lists, also when it fails; EArquivoFiscal for a value the layout cannot hold,
    // EInOutError for the file.
    void GeraArquivo();
    // Empties every list and the 10 and 11.
    void LimparRegistros();
};
