/*
 * Gives callers one receipt printer component whose printer family can be chosen at run time.
 * TFscPosPrinter owns the family object, the tag processor, the line buffer and the device, and
 * keeps the settings they share. The family object derives from TFscPosPrinterClass and returns
 * its commands as byte arrays, while its pointer back to the printer gives it access to the
 * settings. Tagged text passes through the tag processor, which calls back into the printer's two
 * tag handlers. Lines put in the buffer reach the printer through a change callback, so the buffer
 * itself knows nothing of printing.
 */
#pragma once
// The ESC/POS receipt printer: text in the printer tag language becomes the command bytes of
// the chosen printer family and goes out through a device port.

#include "platform/comp/Component.h"
#include "platform/sys/Exceptions.h"
#include "printing/FscDevice.h"
#include "printing/FscTagProcessor.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

// Declared ahead because the family base class holds a pointer to the printer, which is defined
// further down.
class TFscPosPrinter;

// A type of its own lets callers catch printer errors apart from others, while handlers for
// Exception still catch it.
class EPosPrinterException : public Exception {
public:
    using Exception::Exception;
};

// A set of enumeration values, like the classic "set of".
template <typename E> class TFscEnumSet {
public:
    // A default set is empty, which is not the same as a set holding the enumeration's first
    // value: that one has bit 0 on.
    TFscEnumSet() = default;
    TFscEnumSet(std::initializer_list<E> Values)
    {
        for (E v : Values)
            Include(v);
    }
    // The masked bit turns into true when it is not zero, so this works for each bit position.
    bool Contains(E Value) const { return FBits & Bit(Value); }
    void Include(E Value) { FBits |= Bit(Value); }
    void Exclude(E Value) { FBits &= ~Bit(Value); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TFscEnumSet& Other) const { return FBits == Other.FBits; }
    TFscEnumSet operator*(const TFscEnumSet& Other) const // intersection
    {
        TFscEnumSet r;
        r.FBits = FBits & Other.FBits;
        return r;
    }
    TFscEnumSet operator+(const TFscEnumSet& Other) const // union
    {
        TFscEnumSet r;
        r.FBits = FBits | Other.FBits;
        return r;
    }

private:
    // Each value becomes one bit of a 32-bit word, so the enumeration must stay within 0 to 31; a
    // shift beyond that is undefined. For example ftNegrito (3) gives 8 and ftItalico (6) gives
    // 64, and a set of both holds 72.
    static quint32 Bit(E Value) { return quint32(1) << int(Value); }
    quint32 FBits = 0;
};

enum TFscPosPrinterModelo { ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscElgin, ppEscDiebold };
enum TFscPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
// The values double as bit positions in TFscPosFonte. New ones must stay below 32, and reordering
// them changes the bits of a set that is kept as a number.
enum TFscPosTipoFonte {
    ftNormal,
    ftCondensado,
    ftExpandido,
    ftNegrito,
    ftSublinhado,
    ftInvertido,
    ftItalico,
    ftFonteB
};
using TFscPosFonte = TFscEnumSet<TFscPosTipoFonte>;
enum TFscPosTipoAlinhamento { alEsquerda, alCentro, alDireita };
// Several of these can hold at the same time, which is why a status travels as a set and not as a
// single value.
enum TFscPosTipoStatus {
    stErro,
    stNaoSerial,
    stPoucoPapel,
    stSemPapel,
    stGavetaAberta,
    stImprimindo,
    stOffLine,
    stTampaAberta
};
using TFscPosPrinterStatus = TFscEnumSet<TFscPosTipoStatus>;

QString ModeloToStr(TFscPosPrinterModelo Modelo); // "ppEscBematech"

struct TFscECFConfigBarras {
    bool MostrarCodigo = false;
    int Altura = 0;
    int LarguraLinha = 0;
    int Margem = 0;
};

// The setters clamp instead of failing, so the three values are within their ranges whatever a
// caller passes, and code that builds a command need not check them again.
class TFscConfigQRCode {
public:
    int Tipo() const { return FTipo; }
    // Out-of-range input moves to the nearest limit: 0 becomes 1 and 5 becomes 2.
    void SetTipo(int Value) { FTipo = qBound(1, Value, 2); }
    int LarguraModulo() const { return FLarguraModulo; }
    void SetLarguraModulo(int Value) { FLarguraModulo = qBound(1, Value, 16); }
    int ErrorLevel() const { return FErrorLevel; }
    // Unlike the other two settings, zero is a valid value here, so a negative input ends at 0 and
    // a 9 ends at 3.
    void SetErrorLevel(int Value) { FErrorLevel = qBound(0, Value, 3); }

private:
    int FTipo = 2;
    int FLarguraModulo = 4;
    int FErrorLevel = 0;
};

struct TFscConfigLogo {
    bool IgnorarLogo = false;
    quint8 KeyCode1 = 32;
    quint8 KeyCode2 = 32;
    quint8 FatorX = 1;
    quint8 FatorY = 1;
};

struct TFscConfigGaveta {
    bool SinalInvertido = false;
    quint8 TempoON = 50;
    quint8 TempoOFF = 200;
};

// The fixed byte sequences of one printer family. A command that a family does not fill in stays
// an empty array, and appending it to the output adds nothing.
struct TFscPosComandos {
    QByteArray Zera;
    QByteArray EspacoEntreLinhas;
    QByteArray EspacoEntreLinhasPadrao;
    QByteArray LigaNegrito;
    QByteArray DesligaNegrito;
    QByteArray LigaExpandido;
    QByteArray DesligaExpandido;
    QByteArray LigaSublinhado;
    QByteArray DesligaSublinhado;
    QByteArray LigaItalico;
    QByteArray DesligaItalico;
    QByteArray LigaCondensado;
    QByteArray DesligaCondensado;
    QByteArray LigaInvertido;
    QByteArray DesligaInvertido;
    QByteArray FonteNormal;
    QByteArray FonteA;
    QByteArray FonteB;
    QByteArray AlinhadoEsquerda;
    QByteArray AlinhadoDireita;
    QByteArray AlinhadoCentro;
    QByteArray Beep;
    QByteArray CorteTotal;
    QByteArray CorteParcial;
};

struct TFscPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

// The plain-text printer and the base of every printer family.
class TFscPosPrinterClass {
public:
    // The owner is passed in because the family object works on behalf of one printer and reads
    // that printer's settings through it.
    explicit TFscPosPrinterClass(TFscPosPrinter* AOwner);
    // Must be virtual: the printer holds its family object through a pointer to this base and
    // destroys it that way.
    virtual ~TFscPosPrinterClass() = default;
    // Copying is blocked because a copy would point back at the same printer without being the
    // object that printer owns.
    TFscPosPrinterClass(const TFscPosPrinterClass&) = delete;
    TFscPosPrinterClass& operator=(const TFscPosPrinterClass&) = delete;

    // A derived family inherits this text until it sets its own, so each constructor should assign
    // it.
    QString ModeloStr = QStringLiteral("Texto");
    TFscPosComandos Cmd;
    TFscPosRazaoColunaFonte RazaoColunaFonte;
    QStringList TagsNaoSuportadas;

    virtual QByteArray TraduzirTagBloco(const QByteArray& ATag, const QByteArray& ConteudoBloco);
    virtual QByteArray ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo);
    virtual QByteArray ComandoQrCode(const QByteArray& ACodigo);
    virtual QByteArray ComandoEspacoEntreLinhas(quint8 Espacos);
    virtual QByteArray ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo);
    virtual QByteArray ComandoLogo();
    virtual QByteArray ComandoGaveta(int NumGaveta = 1);
    virtual QByteArray ComandoInicializa();
    virtual QByteArray ComandoPuloLinhas(int NLinhas);
    virtual QByteArray ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar);
    // The status comes back through the reference, which lets an override add single flags to the
    // caller's set.
    virtual void LerStatus(TFscPosPrinterStatus& AStatus);
    virtual QString LerInfo();

    // Whether the last LerStatus actually read the drawer sensor from the printer.
    bool GavetaLida() const { return FGavetaLida; }
    // Public, so the flag can also be set from outside the class hierarchy.
    void SetGavetaLida(bool Value) { FGavetaLida = Value; }

protected:
    // Not owned: the printer owns this object, so the pointer must not be deleted here.
    TFscPosPrinter* FpPosPrinter;
    // A status without stGavetaAberta can mean a closed drawer or one whose sensor was not read;
    // this flag tells the two apart.
    bool FGavetaLida = false;
};

// The lines waiting to be printed; every change is reported to the printer.
class TFscPosBuffer {
public:
    // The callback runs inside the changing call, after the list has been updated, so it sees the
    // new content. An empty callback is allowed and turns reporting off.
    explicit TFscPosBuffer(std::function<void()> AoMudar)
        : FAoMudar(std::move(AoMudar))
    {
    }
    void Add(const QString& Linha)
    {
        FLinhas << Linha;
        Mudou();
    }
    void AddStrings(const QStringList& Linhas)
    {
        // The whole list is added before the single report, so ten lines cause one callback and
        // not ten.
        FLinhas << Linhas;
        Mudou();
    }
    void Insert(int Indice, const QString& Linha)
    {
        // The index must lie between 0 and Count(); the latter puts the line at the end.
        FLinhas.insert(Indice, Linha);
        Mudou();
    }
    void Clear()
    {
        // Emptying the buffer is reported too. A callback that itself calls Clear is therefore
        // entered again and needs a guard against endless recursion.
        FLinhas.clear();
        Mudou();
    }
    int Count() const { return int(FLinhas.size()); }
    bool IsEmpty() const { return FLinhas.isEmpty(); }
    // Read-only, so a line cannot be changed without a report. The index is the caller's to keep
    // in range, and the reference lasts only until the list changes.
    const QString& operator[](int i) const { return FLinhas[i]; }
    const QStringList& Linhas() const { return FLinhas; }
    TFscPosBuffer& operator<<(const QString& Linha)
    {
        Add(Linha);
        return *this;
    }

private:
    void Mudou()
    {
        // Calling an empty std::function throws, hence the test.
        if (FAoMudar)
            FAoMudar();
    }
    QStringList FLinhas;
    std::function<void()> FAoMudar;
};

// Sees the bytes about to be sent; Tratado keeps them from the port.
using TFscEnviarStringDevice = std::function<void(const QByteArray& AString, bool& Tratado)>;

// Many accessors are plain forwards: port and active state live in the device, and the tag
// switches live in the tag processor. There is no second copy here to keep in step.
class TFscPosPrinter : public TFscComponent {
    Q_OBJECT
public:
    explicit TFscPosPrinter(TComponent* AOwner = nullptr);
    ~TFscPosPrinter() override;

    // Where the log of the container's printer goes: below the program's folder.
    static QString ArqLOGPadrao();

    TFscPosPrinterModelo Modelo() const { return FModelo; }
    void SetModelo(TFscPosPrinterModelo Value);
    QString Porta() const { return FDevice->Porta(); }
    void SetPorta(const QString& Value) { FDevice->SetPorta(Value); }
    TFscPosPaginaCodigo PaginaDeCodigo() const { return FPaginaDeCodigo; }
    void SetPaginaDeCodigo(TFscPosPaginaCodigo Value) { FPaginaDeCodigo = Value; }
    int ColunasFonteNormal() const { return FColunasFonteNormal; }
    void SetColunasFonteNormal(int Value) { FColunasFonteNormal = Value; }
    quint8 EspacoEntreLinhas() const { return FEspacoEntreLinhas; }
    void SetEspacoEntreLinhas(quint8 Value) { FEspacoEntreLinhas = Value; }
    TFscECFConfigBarras& ConfigBarras() { return FConfigBarras; }
    TFscConfigQRCode& ConfigQRCode() { return FConfigQRCode; }
    TFscConfigLogo& ConfigLogo() { return FConfigLogo; }
    TFscConfigGaveta& ConfigGaveta() { return FConfigGaveta; }
    int LinhasEntreCupons() const { return FLinhasEntreCupons; }
    void SetLinhasEntreCupons(int Value) { FLinhasEntreCupons = Value; }
    bool CortaPapel() const { return FCortaPapel; }
    void SetCortaPapel(bool Value) { FCortaPapel = Value; }
    // Off means that text passes with its tags still in it. This differs from IgnorarTags, which
    // takes known tags out.
    bool TraduzirTags() const { return FTagProcessor.TraduzirTags; }
    void SetTraduzirTags(bool Value) { FTagProcessor.TraduzirTags = Value; }
    bool IgnorarTags() const { return FTagProcessor.IgnorarTags; }
    // With this on, a known single tag yields nothing and a block yields just its content, so
    // "<n>AB</n>" becomes "AB" when n is a registered block.
    void SetIgnorarTags(bool Value) { FTagProcessor.IgnorarTags = Value; }
    int LinhasBuffer() const { return FLinhasBuffer; }
    void SetLinhasBuffer(int Value) { FLinhasBuffer = Value; }
    bool ControlePorta() const { return FControlePorta; }
    void SetControlePorta(bool Value) { FControlePorta = Value; }
    QString ArqLOG() const { return FArqLOG; }
    void SetArqLOG(const QString& Value);
    TFscGravarLog OnGravarLog;
    TFscEnviarStringDevice OnEnviarStringDevice;

    bool Ativo() const { return FDevice->Ativo(); }
    void SetAtivo(bool Value) { FDevice->SetAtivo(Value); }
    TFscDevice* Device() const { return FDevice; }
    TFscPosBuffer& Buffer() { return FBuffer; }
    int Colunas() const;
    int ColunasFonteCondensada() const;
    int ColunasFonteExpandida() const;
    // Returned by value: changing the result does not change the printer's own font state.
    TFscPosFonte FonteStatus() const { return FFonteStatus; }
    TFscPosTipoAlinhamento Alinhamento() const { return FAlinhamento; }
    bool Inicializada() const { return FInicializada; }
    // Follows the family object in use, so the answer can differ after the model changes. That
    // object must exist, since the pointer is not tested.
    QStringList TagsNaoSuportadas() const { return FPosPrinterClass->TagsNaoSuportadas; }
    // The printer keeps ownership; the pointer is good only as long as this family object lives.
    TFscPosPrinterClass* PosPrinterClass() const { return FPosPrinterClass.get(); }
    TFscTagProcessor& TagProcessor() { return FTagProcessor; }

    void Ativar();
    void Desativar();
    void Imprimir(const QString& AString = QString(), bool PulaLinha = false, bool DecodificarTags = true,
        bool CodificarPagina = true, int Copias = 1);
    void ImprimirLinha(const QString& AString);
    void ImprimirCmd(const QByteArray& AString);
    void Zerar();
    void Inicializar();
    void PularLinhas(int NumLinhas = 0);
    void CortarPapel(bool Parcial = false);
    void AbrirGaveta();
    TFscPosPrinterStatus LerStatusImpressora();
    QString LerInfoImpressora();
    QByteArray TxRx(const QByteArray& ACmd, quint8 BytesToRead = 1, int ATimeOut = 500, bool WaitForTerminator = false);
    void GravarLog(const QByteArray& AString, bool Traduz = false, bool AdicionaTempo = false);
    void RetornarTags(QStringList& AStringList, bool IncluiAjuda = true) const;
    void ImprimirTags();

    QByteArray CodificarPaginaDeCodigo(const QString& AString) const;
    static int NumeroPaginaCodigo(TFscPosPaginaCodigo APagCodigo);

    // The tag handlers of the tag processor.
    QByteArray TraduzirTag(const QByteArray& ATag);
    // When the tag processor calls this, the tags inside the content are already translated, so
    // the content may hold command bytes as well as text.
    QByteArray TraduzirTagBloco(const QByteArray& ATag, const QByteArray& ConteudoBloco);

private:
    void EnviarStringDevice(QByteArray AString);
    void AtivarPorta();
    void DesativarPorta();
    void AoMudarBuffer();
    void RegistrarTags();
    // Either target is enough: a file name or a callback alone turns logging on.
    bool Logando() const { return !FArqLOG.isEmpty() || OnGravarLog; }
    void FechaLog();
    QByteArray LogTempo() const;

    TFscDevice* FDevice; // owned as a child component
    // Declared before the tag processor and the buffer, so it is destroyed after them.
    std::unique_ptr<TFscPosPrinterClass> FPosPrinterClass;
    TFscTagProcessor FTagProcessor;
    // Has no default constructor, so the printer's constructor has to hand it the change callback.
    TFscPosBuffer FBuffer;
    TFscPosPrinterModelo FModelo = ppTexto;
    TFscPosPaginaCodigo FPaginaDeCodigo = pc850;
    int FColunasFonteNormal = 48;
    quint8 FEspacoEntreLinhas = 0;
    TFscECFConfigBarras FConfigBarras;
    TFscConfigQRCode FConfigQRCode;
    TFscConfigLogo FConfigLogo;
    TFscConfigGaveta FConfigGaveta;
    int FLinhasEntreCupons = 0;
    bool FCortaPapel = true;
    int FLinhasBuffer = 0;
    bool FControlePorta = false;
    QString FArqLOG;
    // Kept open from the first line to the deactivation: opening it for each line cost more than
    // the line itself. Each line is flushed as it is written.
    std::unique_ptr<QFile> FLog;
    // Starts as a set holding ftNormal and so is not empty; test for the normal font with
    // Contains, not with IsEmpty.
    TFscPosFonte FFonteStatus { ftNormal };
    TFscPosTipoAlinhamento FAlinhamento = alEsquerda;
    bool FInicializada = false;
    bool FImprimindoBuffer = false;
};
