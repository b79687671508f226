#pragma once
// The core shared by the SPED text writers (EFD ICMS/IPI, EFD-Contribuições): registers laid out
// by a table per layout version, rendered as "|REG|field|...|" lines ended by CR LF in
// ISO 8859-1, blocks opened by X001 and closed by X990, and block 9 counting what was written.
//
// The writer streams: a register is final once the next register begins (or its block closes),
// is then rendered, and its line goes to a temporary file every LinhasBuffer lines. Only the
// counts, the keys LocalizaRegistro answers and register 0000 (whose period is set last) stay in
// memory, so a month of sales costs no more than one register at a time.

#include "platform/comp/Component.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTemporaryFile;

class EFscSPEDException : public Exception {
public:
    using Exception::Exception;
};

// One field of a register layout. Decimals < 0: text; -1 text, -2 integer, -3 date.
struct TSPEDCampoLeiaute {
    QByteArray Nome;
    int Decimais = -1;
    bool Opcional = false; // a value field left empty when never set (instead of zeros)
};

struct TSPEDRegistroLeiaute {
    QByteArray Reg;
    int Nivel = 0; // 0 the file's opening and closing, 1 block opening/closing, 2 and up below
    QByteArray Pai; // the register directly above (empty for levels 0 and 1, and level 2)
    std::vector<TSPEDCampoLeiaute> Campos; // without REG
};

// One published layout code and the first day of the periods it serves.
struct TVigenciaLeiaute {
    int Codigo;
    int Ano, Mes, Dia;
};

// Why a SPED file (named Arquivo in the text) cannot cover the period from Inicio to Fim, or an empty
// text when it can: the file is monthly, so the period is one whole calendar month, ending on or
// after its start; only a start or end of activity in the month (InicioOuFimDeAtividade, stated by
// the operator) lets it be a part of one month.
QString PeriodoMensalRecusado(
    const QString& Arquivo, TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade = false);

// The code serving the period from Inicio to Fim among Vigencias (in order; the last serves up to
// UltimoDia): the one in force on Inicio's day. A period PeriodoMensalRecusado refuses raises with
// its text; one that starts before the first code or ends after UltimoDia raises, naming the file
// (Arquivo) and the months the codes cover.
int CodigoLeiauteDoPeriodo(const std::vector<TVigenciaLeiaute>& Vigencias, TDateTime UltimoDia, const QString& Arquivo,
    TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade = false);

class TFscSPEDCore;

// A register being filled. It belongs to the writer and lives until the next register begins;
// touching it after that is a programming error (asserted in debug builds).
class TRegistroSPED {
public:
    const QByteArray& Reg() const { return FLeiaute->Reg; }

    TRegistroSPED& SetTexto(const char* campo, const QString& valor);
    TRegistroSPED& SetInteiro(const char* campo, qint64 valor);
    // Rounded half away from zero to the field's decimals; NaN or infinity raises.
    TRegistroSPED& SetValor(const char* campo, double valor);
    // DDMMYYYY; 0 leaves the field empty.
    TRegistroSPED& SetData(const char* campo, TDateTime valor);
    // The field's text as it will be written (without the 8-bit filtering).
    QString Campo(const char* campo) const;

private:
    friend class TFscSPEDCore;
    TRegistroSPED(const TSPEDRegistroLeiaute* leiaute, const TFscSPEDCore* dono, quint64 serie);
    int Indice(const char* campo, int decimaisEsperados) const;
    void VerificaVivo() const;

    const TSPEDRegistroLeiaute* FLeiaute;
    const TFscSPEDCore* FDono;
    quint64 FSerie;
    std::vector<QString> FValores;
    std::vector<bool> FDefinido;
    mutable size_t FProximo = 0; // where the next field is looked for first
};

class TFscSPEDCore : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscSPEDCore(TComponent* AOwner = nullptr);
    ~TFscSPEDCore() override;

    // Lines gathered in memory before they go to the temporary file; 0 or less keeps them all.
    int LinhasBuffer() const { return FLinhasBuffer; }
    void SetLinhasBuffer(int v) { FLinhasBuffer = v; }
    TDateTime DT_INI() const { return FDT_INI; }
    void SetDT_INI(TDateTime v) { FDT_INI = v; }
    TDateTime DT_FIN() const { return FDT_FIN; }
    void SetDT_FIN(TDateTime v) { FDT_FIN = v; }
    const QString& Path() const { return FPath; }
    void SetPath(const QString& v) { FPath = v; }
    const QString& Arquivo() const { return FArquivo; }
    void SetArquivo(const QString& v) { FArquivo = v; }
    // The file's full name (Path joined with Arquivo).
    QString NomeArquivo() const;

    // Begins a register of the current layout. Blocks must come in the layout's order; a block
    // skipped gets its opening without data and its closing. X001 opens a block (made here when
    // the first register of a block is another); X990 and block 9 are the writer's own.
    TRegistroSPED& Novo(const char* reg);
    // The file's opening register, alive until SaveFileTXT.
    TRegistroSPED& Abertura();
    // True when a register of that kind with that key was written (key: the first field).
    bool LocalizaRegistro(const char* reg, const QString& chave) const;
    // Lines of the given kind so far (block 9 lines after WriteBloco_9).
    int Quantidade(const QByteArray& reg) const { return FContagem.value(reg, 0); }

    // Closes the last block, adds the empty ones still missing and writes the opening and the
    // body to NomeArquivo(). Raises with nothing written when the layout version is invalid.
    void SaveFileTXT();
    // Appends block 9 (one 9900 per register kind, 9990, 9999) to the saved file.
    void WriteBloco_9();
    // Forgets every register and count (the settings stay).
    void LimpaRegistros();

    // Blank in place of every character the 8-bit layout cannot carry: outside ISO 8859-1,
    // C0 and C1 controls, and the separator "|".
    static QByteArray TextoLatin1(const QString& texto);
    // "1234,50": decimal comma, no grouping, half away from zero.
    static QString FormataValor(double valor, int decimais);
    // The value as FormataValor writes it, as a number: a total of printed lines adds these.
    static double ValorImpresso(double valor, int decimais);
    static QString FormataData(TDateTime data);
    // A layout's fields from "NAME NAME:N NAME:D NAME:2 NAME:3?": text unless marked, ":N" integer,
    // ":D" date, ":<d>" value with d decimals, a trailing "?" such a value left empty when unset.
    static std::vector<TSPEDCampoLeiaute> CamposLeiaute(const char* texto);

protected:
    // The subclass's layout: the register table of the selected version (raises with a message
    // naming the setting when the version is out of range), the block letters in file order
    // (block 9 last, included), and the text of the opening's version field.
    virtual const QHash<QByteArray, TSPEDRegistroLeiaute>& Leiaute() const = 0;
    virtual QByteArray Blocos() const = 0;
    virtual void PreencheAbertura(TRegistroSPED& r0000) const = 0;
    // Block 0 registers whose first field is a key LocalizaRegistro answers for; the keys go when
    // a register above their level begins (a new parent starts its own set).
    virtual bool RegistroComChave(const TSPEDRegistroLeiaute& l) const { return l.Nivel == 2; }

private:
    friend class TRegistroSPED;
    const TSPEDRegistroLeiaute& LeiauteDe(const QByteArray& reg) const;
    void Finaliza(bool maisNoBloco); // renders the register being filled, if any
    void AbreBloco(char bloco);
    void FechaBloco();
    void EscreveLinha(const TRegistroSPED& r);
    void Descarrega();
    static QByteArray Linha(const QByteArray& reg, const QStringList& campos);
    static void AcrescentaLinha(QByteArray& destino, const QByteArray& reg, const QString* campo, const QString* fim);
    static void AcrescentaLatin1(QByteArray& destino, const QString& texto);
    // The value in units of its last decimal, rounded half away from zero; raises when not finite.
    static qint64 Escalado(double valor, int decimais);

    int FLinhasBuffer = 1000;
    TDateTime FDT_INI;
    TDateTime FDT_FIN;
    QString FPath;
    QString FArquivo;

    std::unique_ptr<TRegistroSPED> F0000;
    std::unique_ptr<TRegistroSPED> FAtual;
    std::unique_ptr<TRegistroSPED> FAnterior; // kept so a late touch asserts instead of corrupting
    quint64 FSerie = 0; // register serial; the one being filled is FSerieAtual
    quint64 FSerieAtual = 0;
    int FBlocoAtual = -1; // index into Blocos()
    int FLinhasBloco = 0;
    bool FBlocoComDados = false;
    std::vector<QByteArray> FPilha; // the register open at each level of the current block
    QByteArray FCorpo; // rendered lines not yet in the temporary file
    int FLinhasCorpo = 0;
    std::unique_ptr<QTemporaryFile> FTemp;
    QHash<QByteArray, int> FContagem;
    QList<QByteArray> FOrdem; // register kinds in order of first appearance
    QHash<QByteArray, QSet<QString>> FChaves;
    int FTotalLinhas = 0;
    bool FSalvo = false;
    bool FBloco9 = false;
};
