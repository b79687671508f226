/*
 * Turns print requests into the control bytes of several receipt printer families and decodes
 * their status and identification replies. Each constructor fills the shared Cmd table of fixed
 * sequences and names the tags its family refuses; a derived family runs its base constructor
 * first, then replaces only what differs. The Comando methods send nothing: they return bytes,
 * reading the current settings from FpPosPrinter whenever they need them. LerStatus and LerInfo do
 * talk to the printer, through TxRx. LerStatus turns a failed exchange into stErro, while LerInfo
 * lets the exception reach its caller.
 */
#include "printing/FscEscPos.h"

namespace {
// Takes int so that hex literals, characters and computed values can be mixed in one list without
// narrowing errors. Each element keeps only its low eight bits, so callers bound their values
// first.
QByteArray B(std::initializer_list<int> Bytes)
{
    QByteArray r;
    r.reserve(int(Bytes.size()));
    for (int b : Bytes)
        r.append(char(b));
    return r;
}

QByteArray Byte(int Value)
{
    return QByteArray(1, char(quint8(Value)));
}

// Two bytes, low first.
QByteArray Word(int Value)
{
    // A length of 303 is 0x012F and goes out as 2F 01.
    return Byte(Value & 0xFF) + Byte((Value >> 8) & 0xFF);
}

bool Bit(quint8 Value, int N)
{
    return (Value >> N) & 1;
}

// Fetches one byte of a reply and throws if the reply is too short, an empty one included. The
// LerStatus methods rely on this: their catch blocks turn a silent printer into stErro instead of
// decoding a byte that never came.
quint8 Resposta(const QByteArray& R, int Indice = 0)
{
    if (R.size() <= Indice)
        throw EPosPrinterException(QStringLiteral("Resposta incompleta da impressora"));
    return quint8(R.at(Indice));
}

// A key code that is an ASCII digit stands for its value.
int KeyCodeNumero(quint8 KeyCode)
{
    // Both the character '1' (0x31) and the plain value 1 give 1; a code that is no digit passes
    // unchanged.
    return KeyCode >= '0' && KeyCode <= '9' ? KeyCode - '0' : KeyCode;
}

// The number that the two key codes form when read as characters.
int KeyCodesNumero(const TFscConfigLogo& Logo, int SeNaoNumero)
{
    bool ok = false;
    // Key codes 0x31 and 0x32 form the text "12" and give 12. A pair that does not read as a
    // number gives the caller's fallback.
    const int n = QByteArray(Byte(Logo.KeyCode1) + Byte(Logo.KeyCode2)).toInt(&ok);
    return ok ? n : SeNaoNumero;
}

// Packs the two scales into the mode byte of the FS p logo command: bit 0 doubles the width, bit 1
// the height. FatorX 2 with FatorY 1 gives 1, both at 2 give 3, and larger factors still mean
// double.
int FatorLogo(const TFscConfigLogo& Logo)
{
    return (Logo.FatorY > 1 ? 2 : 0) + (Logo.FatorX > 1 ? 1 : 0);
}

QString Linha(const QString& Nome, const QString& Valor)
{
    return Nome + QLatin1Char('=') + Valor + QStringLiteral("\r\n");
}

// Latin-1 maps each byte to exactly one character, so no reply byte is rejected or merged with its
// neighbour.
QString Texto(const QByteArray& Bytes)
{
    return QString::fromLatin1(Bytes);
}

// The character at the 1-based position, or empty.
QString Caractere(const QByteArray& R, int Posicao)
{
    return R.size() >= Posicao ? QString(QLatin1Char(R.at(Posicao - 1))) : QString();
}

// Code 128 as the Bematech family takes it: no code-set selector in the data.
QByteArray Code128SemSeletor(const QByteArray& FormaEpson)
{
    // 1D 77 w 1D 68 h 1D 48 p 1D 6B m, the count n, then the data
    const int cabecalho = 12;
    // Byte 11 is the barcode type m, and 0x49 is Code 128. Other barcode types have no selector to
    // remove and go through as they are.
    if (FormaEpson.size() < cabecalho + 1 || quint8(FormaEpson.at(cabecalho - 1)) != 0x49)
        return FormaEpson;
    // Skips the header, the count byte and the two selector characters. For "ABC" the Epson form
    // holds count 5 and "{BABC"; the result holds count 3 and "ABC". The count must be rebuilt, or
    // the printer would take the two bytes after the barcode as data.
    const QByteArray dados = FormaEpson.mid(cabecalho + 1 + 2);
    return FormaEpson.left(cabecalho) + Byte(int(dados.size())) + dados;
}

// Folds the three code-set tags into the plain one before the Epson builder sees them. Otherwise
// <code128c> would pack its digits in pairs, and once the selector was stripped nothing would tell
// the printer that they were packed.
QByteArray Code128Generico(const QByteArray& ATag)
{
    if (ATag == "<code128a>" || ATag == "<code128b>" || ATag == "<code128c>")
        return "<code128>";
    return ATag;
}
} // namespace

// ---------------------------------------------------------------- Epson

TFscEscPosEpson::TFscEscPosEpson(TFscPosPrinter* AOwner)
    : TFscPosPrinterClass(AOwner)
{
    ModeloStr = QStringLiteral("EscPosEpson");
    Cmd.Zera = B({ 0x1B, 0x40 });
    Cmd.EspacoEntreLinhasPadrao = B({ 0x1B, 0x32 });
    Cmd.EspacoEntreLinhas = B({ 0x1B, 0x33 });
    Cmd.FonteNormal = B({ 0x1B, 0x21, 0x00 });
    Cmd.FonteA = B({ 0x1B, 0x4D, 0x00 });
    Cmd.FonteB = B({ 0x1B, 0x4D, 0x01 });
    Cmd.LigaNegrito = B({ 0x1B, 0x45, 0x01 });
    Cmd.DesligaNegrito = B({ 0x1B, 0x45, 0x00 });
    // In GS ! the high half of the byte scales the width and the low half the height, so 0x10
    // doubles the width only.
    Cmd.LigaExpandido = B({ 0x1D, 0x21, 0x10 });
    Cmd.DesligaExpandido = B({ 0x1D, 0x21, 0x00 });
    Cmd.LigaSublinhado = B({ 0x1B, 0x2D, 0x01 });
    Cmd.DesligaSublinhado = B({ 0x1B, 0x2D, 0x00 });
    // Condensed print is simply font B on this family, so these two copies must come after FonteA
    // and FonteB are set.
    Cmd.LigaCondensado = Cmd.FonteB;
    Cmd.DesligaCondensado = Cmd.FonteA;
    Cmd.LigaInvertido = B({ 0x1D, 0x42, 0x01 });
    Cmd.DesligaInvertido = B({ 0x1D, 0x42, 0x00 });
    Cmd.AlinhadoEsquerda = B({ 0x1B, 0x61, 0x00 });
    Cmd.AlinhadoCentro = B({ 0x1B, 0x61, 0x01 });
    Cmd.AlinhadoDireita = B({ 0x1B, 0x61, 0x02 });
    Cmd.CorteTotal = B({ 0x1D, 0x56, 0x00 });
    Cmd.CorteParcial = B({ 0x1D, 0x56, 0x01 });
    // The 04 00 after the command is the length, low byte first, of the four parameter bytes that
    // follow. Adding or removing a parameter means changing it too.
    Cmd.Beep = B({ 0x1B, 0x28, 0x41, 0x04, 0x00, 0x30, 0x37, 0x03, 0x0A });
    TagsNaoSuportadas = { QStringLiteral("<msi>") };
}

// Chooses the type byte m for the tag, prepares the data, then emits width, height, text position
// and the barcode itself. The types used here take a count byte before the data rather than a
// closing zero. A tag that is not listed returns the code itself, with no command around it.
QByteArray TFscEscPosEpson::ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo)
{
    int m;
    QByteArray seletor;
    if (ATag == "<upca>")
        m = 0x41;
    else if (ATag == "<upce>")
        m = 0x42;
    else if (ATag == "<ean13>")
        m = 0x43;
    else if (ATag == "<ean8>")
        m = 0x44;
    else if (ATag == "<code39>")
        m = 0x45;
    else if (ATag == "<inter>")
        m = 0x46;
    else if (ATag == "<codabar>")
        m = 0x47;
    else if (ATag == "<code93>")
        m = 0x48;
    else if (ATag == "<code128>" || ATag == "<code128b>") {
        m = 0x49;
        seletor = "{B";
    } else if (ATag == "<code128a>") {
        m = 0x49;
        seletor = "{A";
    } else if (ATag == "<code128c>") {
        m = 0x49;
        seletor = "{C";
    } else if (ATag == "<msi>")
        m = 0x52;
    else
        return ACodigo;

    QByteArray dados = ACodigo;
    if (ATag == "<code128c>") {
        // Code set C carries two digits in one byte, so anything that is not a digit is dropped
        // and an odd run gets a leading zero. "123" becomes "0123" and is sent as the two bytes 1
        // and 23.
        QByteArray digitos;
        for (char c : ACodigo)
            if (c >= '0' && c <= '9')
                digitos.append(c);
        if (digitos.size() % 2)
            digitos.prepend('0');
        dados.clear();
        for (qsizetype i = 0; i < digitos.size(); i += 2)
            dados.append(char((digitos.at(i) - '0') * 10 + (digitos.at(i + 1) - '0')));
    }
    // Data that already begins with '{' brings its own selector and keeps it. Packed digit pairs
    // run from 0 to 99 and '{' is 123, so they are never mistaken for one. The selector goes in
    // before the truncation because it counts towards the one-byte length.
    if (m == 0x49 && !dados.startsWith('{'))
        dados.prepend(seletor);
    // The count is one byte: more data would be read by the printer as the next receipt.
    dados.truncate(255);

    const TFscECFConfigBarras& cfg = FpPosPrinter->ConfigBarras();
    // Zero means not configured and takes the default, 2 for the width and 50 for the height.
    // Other values are clamped: a width of 7 becomes 4 and a height of 300 becomes 255, the most
    // its single byte can hold.
    const int w = cfg.LarguraLinha == 0 ? 2 : qBound(1, cfg.LarguraLinha, 4);
    const int h = cfg.Altura == 0 ? 50 : qBound(1, cfg.Altura, 255);
    // 2 prints the readable text below the bars, 0 leaves it out.
    const int p = cfg.MostrarCodigo ? 2 : 0;
    return B({ 0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, p, 0x1D, 0x6B, m }) + Byte(int(dados.size())) + dados;
}

// Chains five GS ( k functions: model, module size, error level, store the data, print. The
// settings come before the data and the print request last, since it draws what was stored. Model
// and error level travel as digit characters, hence the added '0'. The stored length also covers
// the three bytes 31 50 30, so 300 bytes of data announce 303, sent as 2F 01.
QByteArray TFscEscPosEpson::ComandoQrCode(const QByteArray& ACodigo)
{
    const TFscConfigQRCode& qr = FpPosPrinter->ConfigQRCode();
    return B({ 0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + qr.Tipo(), 0x00 })
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, qr.LarguraModulo() })
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + qr.ErrorLevel() }) + B({ 0x1D, 0x28, 0x6B })
        + Word(int(ACodigo.size()) + 3) + B({ 0x31, 0x50, 0x30 }) + ACodigo
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30 });
}

QByteArray TFscEscPosEpson::ComandoEspacoEntreLinhas(quint8 Espacos)
{
    // Zero restores the printer's default spacing instead of asking for a spacing of zero. A value
    // of 30 gives 1B 33 1E.
    if (Espacos == 0)
        return Cmd.EspacoEntreLinhasPadrao;
    return Cmd.EspacoEntreLinhas + Byte(Espacos);
}

// The last byte is the printer's own table index, not the code page number, and it differs between
// families. A page with no entry yields no bytes, so the printer stays on the page it had.
QByteArray TFscEscPosEpson::ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo)
{
    switch (APagCodigo) {
    case pc437:
        return B({ 0x1B, 0x74, 0x00 });
    case pc850:
        return B({ 0x1B, 0x74, 0x02 });
    case pc852:
        return B({ 0x1B, 0x74, 0x12 });
    case pc860:
        return B({ 0x1B, 0x74, 0x03 });
    case pc1252:
        return B({ 0x1B, 0x74, 0x10 });
    default:
        return QByteArray();
    }
}

QByteArray TFscEscPosEpson::ComandoLogo()
{
    const TFscConfigLogo& logo = FpPosPrinter->ConfigLogo();
    // A second key code selects the newer graphics command, which finds a logo by its pair of
    // codes and takes both scales as they are; 06 00 is the length of the six bytes after it. With
    // only one code the older FS p command is used, which finds a logo by number.
    if (logo.KeyCode2 != 0)
        return B({ 0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, logo.KeyCode1, logo.KeyCode2, logo.FatorX, logo.FatorY });
    return B({ 0x1C, 0x70, KeyCodeNumero(logo.KeyCode1), FatorLogo(logo) });
}

QByteArray TFscEscPosEpson::ComandoGaveta(int NumGaveta)
{
    const TFscConfigGaveta& g = FpPosPrinter->ConfigGaveta();
    // Drawer 2 or above drives the second connector pin, any other number the first. The two pulse
    // times follow, one byte each.
    return B({ 0x1B, 0x70, NumGaveta >= 2 ? 0x01 : 0x00, g.TempoON, g.TempoOFF });
}

// Asks for three real-time status bytes and translates their bits. Only serial and TCP ports are
// queried; on the others AStatus comes back untouched. Up to five attempts are made, and the first
// one in which all three replies arrive ends the loop.
void TFscEscPosEpson::LerStatus(TFscPosPrinterStatus& AStatus)
{
    TFscDevice* dev = FpPosPrinter->Device();
    if (!dev->IsSerialPort() && !dev->IsTCPPort())
        return;
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
        try {
            dev->Ativar();
            // Collected afresh on each attempt and merged into AStatus only after the third reply,
            // so flags decoded before a failure are not carried over.
            TFscPosPrinterStatus s;
            quint8 b = Resposta(FpPosPrinter->TxRx(B({ 0x10, 0x04, 0x01 }), 1, 500));
            // The drawer bit is inverted: clear means open. A reply of 0x16 raises no flag, while
            // 0x12 raises stGavetaAberta.
            if (!Bit(b, 2))
                s.Include(stGavetaAberta);
            if (Bit(b, 3))
                s.Include(stOffLine);
            if (Bit(b, 5))
                s.Include(stErro);
            if (Bit(b, 6))
                s.Include(stImprimindo);
            b = Resposta(FpPosPrinter->TxRx(B({ 0x10, 0x04, 0x02 }), 1, 500));
            if (Bit(b, 2))
                s.Include(stTampaAberta);
            if (Bit(b, 3))
                s.Include(stImprimindo);
            if (Bit(b, 5))
                s.Include(stSemPapel);
            if (Bit(b, 6))
                s.Include(stErro);
            b = Resposta(FpPosPrinter->TxRx(B({ 0x10, 0x04, 0x04 }), 1, 500));
            // Each paper sensor reports through a pair of bits, and both must be set. 0x1E means
            // paper is running low, 0x72 means it has run out.
            if (Bit(b, 2) && Bit(b, 3))
                s.Include(stPoucoPapel);
            if (Bit(b, 5) && Bit(b, 6))
                s.Include(stSemPapel);
            AStatus = AStatus + s;
            // Set only once a reply carrying the drawer bit has been decoded.
            FGavetaLida = true;
            return;
        } catch (const Exception&) {
            AStatus.Include(stErro);
        }
    }
}

QString TFscEscPosEpson::LerInfo()
{
    QString r;
    // The reply opens with a header byte, which mid(1) drops; an empty reply gives an empty value.
    // The parameter Cmd hides the command table of the same name inside the lambda.
    auto texto = [&](const QByteArray& Cmd) { return Texto(FpPosPrinter->TxRx(Cmd, 0, 500, true).mid(1)); };
    r += Linha(QStringLiteral("Fabricante"), texto(B({ 0x1D, 0x49, 0x42 })));
    r += Linha(QStringLiteral("Firmware"), texto(B({ 0x1D, 0x49, 0x41 })));
    r += Linha(QStringLiteral("Modelo"), texto(B({ 0x1D, 0x49, 0x43 })));
    r += Linha(QStringLiteral("Serial"), texto(B({ 0x1D, 0x49, 0x44 })));
    const QByteArray g = FpPosPrinter->TxRx(B({ 0x1D, 0x49, 0x32 }), 1, 500);
    // Bit 1 of the type byte reports the cutter. With no reply the answer is "0".
    r += Linha(QStringLiteral("Guilhotina"),
        !g.isEmpty() && Bit(quint8(g.at(0)), 1) ? QStringLiteral("1") : QStringLiteral("0"));
    return r;
}

// ---------------------------------------------------------------- Bematech

TFscEscBematech::TFscEscBematech(TFscPosPrinter* AOwner)
    : TFscEscPosEpson(AOwner)
{
    // Whatever is not assigned here, such as alignment, underline and line spacing, keeps the
    // value set by the Epson constructor.
    ModeloStr = QStringLiteral("EscBematech");
    Cmd.LigaNegrito = B({ 0x1B, 0x45 });
    Cmd.DesligaNegrito = B({ 0x1B, 0x46 });
    Cmd.LigaExpandido = B({ 0x1B, 0x57, 0x01 });
    Cmd.DesligaExpandido = B({ 0x1B, 0x57, 0x00 });
    Cmd.LigaItalico = B({ 0x1B, 0x34 });
    Cmd.DesligaItalico = B({ 0x1B, 0x35 });
    Cmd.LigaCondensado = B({ 0x1B, 0x0F });
    Cmd.DesligaCondensado = B({ 0x1B, 0x48 });
    // The reverse of the Epson table: here the fonts are defined by the condensed commands.
    // FonteNormal below joins two of these entries so that it also ends condensed and italic
    // print, and must therefore come after them.
    Cmd.FonteA = Cmd.DesligaCondensado;
    Cmd.FonteB = Cmd.LigaCondensado;
    Cmd.FonteNormal = B({ 0x1B, 0x21, 0x00 }) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
    // Emptied so that the inherited inverse commands are not sent to this family.
    Cmd.LigaInvertido.clear();
    Cmd.DesligaInvertido.clear();
    Cmd.CorteTotal = B({ 0x1B, 0x77 });
    Cmd.CorteParcial = B({ 0x1B, 0x6D });
    TagsNaoSuportadas = { QStringLiteral("<msi>"), QStringLiteral("<code128c>") };
}

QByteArray TFscEscBematech::ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo)
{
    return Code128SemSeletor(TFscEscPosEpson::ComandoCodBarras(Code128Generico(ATag), ACodigo));
}

QByteArray TFscEscBematech::ComandoQrCode(const QByteArray& ACodigo)
{
    const TFscConfigQRCode& qr = FpPosPrinter->ConfigQRCode();
    // One command carries the settings and the data. The error level goes as a plain number, the
    // module width doubled (4 is sent as 8), and the length counts the data alone: 300 bytes give
    // 2C 01, without the 3 that the Epson form adds.
    return B({ 0x1D, 0x6B, 0x51, qr.ErrorLevel(), qr.LarguraModulo() * 2, 0x00, 0x01 }) + Word(int(ACodigo.size()))
        + ACodigo;
}

QByteArray TFscEscBematech::ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo)
{
    // The same index can mean another page than in the Epson table: 3 is pc437 here but pc860
    // there. Inheriting that method would print wrong accents.
    switch (APagCodigo) {
    case pc437:
        return B({ 0x1B, 0x74, 0x03 });
    case pc850:
        return B({ 0x1B, 0x74, 0x02 });
    case pc860:
        return B({ 0x1B, 0x74, 0x04 });
    case pcUTF8:
        return B({ 0x1B, 0x74, 0x08 });
    default:
        return QByteArray();
    }
}

QByteArray TFscEscBematech::ComandoLogo()
{
    const TFscConfigLogo& logo = FpPosPrinter->ConfigLogo();
    // With two key codes the pair is read as a decimal number, so '1' and '2' select logo 12, and
    // a pair that is no number selects logo 1. A single code is used alone.
    const int n = logo.KeyCode2 != 0 ? KeyCodesNumero(logo, 1) : KeyCodeNumero(logo.KeyCode1);
    return B({ 0x1C, 0x70, n, FatorLogo(logo) });
}

QByteArray TFscEscBematech::ComandoGaveta(int NumGaveta)
{
    const TFscConfigGaveta& g = FpPosPrinter->ConfigGaveta();
    // This command has room for one pulse time, so the longer of the two is used: 50 and 200 give
    // 200.
    const int t = qMax(g.TempoON, g.TempoOFF);
    return B({ 0x1B, NumGaveta >= 2 ? 0x80 : 0x76, t });
}

QByteArray TFscEscBematech::ComandoInicializa()
{
    return B({ 0x1D, 0xF9, 0x20, 0x00 }) + TFscEscPosEpson::ComandoInicializa();
}

void TFscEscBematech::LerStatus(TFscPosPrinterStatus& AStatus)
{
    try {
        const QByteArray r = FpPosPrinter->TxRx(B({ 0x1D, 0xF8, 0x31 }), 5, 500);
        // Both bytes are fetched before any bit is tested, so a short reply adds stErro and no
        // half-decoded flags.
        const quint8 b0 = Resposta(r, 0), b1 = Resposta(r, 1);
        if (Bit(b0, 2))
            AStatus.Include(stImprimindo);
        if (Bit(b0, 3))
            AStatus.Include(stOffLine);
        if (Bit(b0, 4))
            AStatus.Include(stImprimindo);
        if (Bit(b1, 1))
            AStatus.Include(stPoucoPapel);
        if (Bit(b1, 2))
            AStatus.Include(stSemPapel);
        // Drawer and cover are inverted bits: clear means open. A second byte of 0x90 raises
        // nothing, and 0x10 raises only stTampaAberta.
        if (!Bit(b1, 4))
            AStatus.Include(stGavetaAberta);
        if (Bit(b1, 5))
            AStatus.Include(stSemPapel);
        if (Bit(b1, 6))
            AStatus.Include(stErro);
        if (!Bit(b1, 7))
            AStatus.Include(stTampaAberta);
        FGavetaLida = true;
    } catch (const Exception&) {
        AStatus.Include(stErro);
    }
}

QString TFscEscBematech::LerInfo()
{
    QString r;
    r += Linha(QStringLiteral("Modelo"), Texto(FpPosPrinter->TxRx(B({ 0x1D, 0xF9, 0x27, 0x00 }), 10, 500)));
    r += Linha(QStringLiteral("Serial"), Texto(FpPosPrinter->TxRx(B({ 0x1D, 0xF9, 0x27, 0x01 }), 0, 500)));
    r += Linha(QStringLiteral("Firmware"), Texto(FpPosPrinter->TxRx(B({ 0x1D, 0xF9, 0x27, 0x03 }), 3, 500)));
    const QByteArray s = FpPosPrinter->TxRx(B({ 0x1D, 0xF8, 0x31 }), 5, 500);
    // The cutter bit is inverted as well: bit 2 of the third byte set gives "0". A reply shorter
    // than three bytes gives "1".
    r += Linha(QStringLiteral("Guilhotina"),
        s.size() >= 3 && Bit(quint8(s.at(2)), 2) ? QStringLiteral("0") : QStringLiteral("1"));
    return r;
}

// ---------------------------------------------------------------- Elgin

TFscEscElgin::TFscEscElgin(TFscPosPrinter* AOwner)
    : TFscEscBematech(AOwner)
{
    // The command table stays exactly as the Bematech constructor left it; the differences are in
    // the QR code and status methods.
    ModeloStr = QStringLiteral("EscElgin");
}

QByteArray TFscEscElgin::ComandoQrCode(const QByteArray& ACodigo)
{
    const TFscConfigQRCode& qr = FpPosPrinter->ConfigQRCode();
    // Indexed by ErrorLevel(), which must therefore lie between 0 and 3. The order of the letters
    // follows that numbering.
    static const char kErro[] = { 'L', 'M', 'Q', 'H' };
    // The data carries no length; the zero byte at the end closes it, so the code itself must not
    // contain one.
    return B({ 0x1D, 0x6F, 0x00, qr.LarguraModulo(), 0x00, qr.Tipo() })
        + B({ 0x1D, 0x6B, 0x0B, kErro[qr.ErrorLevel()], 'A', ',' }) + ACodigo + Byte(0);
}

void TFscEscElgin::LerStatus(TFscPosPrinterStatus& AStatus)
{
    try {
        const quint8 b = Resposta(FpPosPrinter->TxRx(B({ 0x05 }), 1, 500));
        // Bits 0 and 3 are inverted, the others are not, so 0x09 is a ready printer with no flags.
        // The drawer bit is direct here, set for open, unlike the Epson one.
        if (!Bit(b, 0))
            AStatus.Include(stOffLine);
        if (Bit(b, 1))
            AStatus.Include(stSemPapel);
        if (Bit(b, 2))
            AStatus.Include(stGavetaAberta);
        if (!Bit(b, 3))
            AStatus.Include(stTampaAberta);
        if (Bit(b, 4))
            AStatus.Include(stPoucoPapel);
        FGavetaLida = true;
    } catch (const Exception&) {
        AStatus.Include(stErro);
    }
}

// ---------------------------------------------------------------- Diebold

TFscEscDiebold::TFscEscDiebold(TFscPosPrinter* AOwner)
    : TFscEscPosEpson(AOwner)
{
    ModeloStr = QStringLiteral("EscDiebold");
    Cmd.DesligaExpandido = B({ 0x1B, 0x21, 0x00 });
    // The Epson constructor sets no italic commands, so this family adds its own pair.
    Cmd.LigaItalico = B({ 0x1B, 0x34 });
    Cmd.DesligaItalico = B({ 0x1B, 0x35 });
    TagsNaoSuportadas = { QStringLiteral("<msi>"), QStringLiteral("<code128c>") };
}

QByteArray TFscEscDiebold::ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo)
{
    return Code128SemSeletor(TFscEscPosEpson::ComandoCodBarras(Code128Generico(ATag), ACodigo));
}

QByteArray TFscEscDiebold::ComandoQrCode(const QByteArray& ACodigo)
{
    const TFscConfigQRCode& qr = FpPosPrinter->ConfigQRCode();
    // In place of the Epson model setting this sends function 0x42, with '1' for centred or
    // right-aligned text and '0' for left. The rest follows the Epson sequence, including the 3
    // added to the stored length.
    return B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, FpPosPrinter->Alinhamento() != alEsquerda ? '1' : '0' })
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, qr.LarguraModulo() })
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + qr.ErrorLevel() }) + B({ 0x1D, 0x28, 0x6B })
        + Word(int(ACodigo.size()) + 3) + B({ 0x31, 0x50, 0x30 }) + ACodigo
        + B({ 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30 });
}

QByteArray TFscEscDiebold::ComandoLogo()
{
    // The key codes are read as a decimal number and capped at 9: '0' and '5' give 5, '1' and '2'
    // give 9. A pair that is no number gives 0.
    const int n = qMin(9, KeyCodesNumero(FpPosPrinter->ConfigLogo(), 0));
    return B({ 0x1D, 0x30, 0x39, n });
}

// ESC ! replaces the whole print mode, so sending the bit of one font alone would switch the
// others off. The byte is rebuilt from the fonts now in force: with bold on, turning expanded on
// gives 0x08 + 0x20 = 0x28. Fonts outside this byte use the base method.
QByteArray TFscEscDiebold::ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar)
{
    if (TipoFonte != ftCondensado && TipoFonte != ftExpandido && TipoFonte != ftNegrito && TipoFonte != ftSublinhado)
        return TFscEscPosEpson::ComandoFonte(TipoFonte, Ligar);
    // One print-mode command carries every font at once.
    TFscPosFonte fonte = FpPosPrinter->FonteStatus();
    // The change is applied to a local copy, so the result is right whether or not FonteStatus()
    // already reflects it.
    if (Ligar)
        fonte.Include(TipoFonte);
    else
        fonte.Exclude(TipoFonte);
    int n = 0;
    if (fonte.Contains(ftCondensado))
        n += 0x01;
    if (fonte.Contains(ftNegrito))
        n += 0x08;
    if (fonte.Contains(ftExpandido))
        n += 0x20;
    if (fonte.Contains(ftSublinhado))
        n += 0x80;
    QByteArray r = B({ 0x1B, 0x21, n });
    // Inverse and italic have no bit in the mode byte, so they are repeated after it when active.
    if (fonte.Contains(ftInvertido))
        r += Cmd.LigaInvertido;
    if (fonte.Contains(ftItalico))
        r += Cmd.LigaItalico;
    return r;
}

QString TFscEscDiebold::LerInfo()
{
    // A fixed answer; the printer is not asked.
    return Linha(QStringLiteral("Fabricante"), QStringLiteral("Diebold"));
}

// ---------------------------------------------------------------- Daruma

TFscEscDaruma::TFscEscDaruma(TFscPosPrinter* AOwner)
    : TFscPosPrinterClass(AOwner)
{
    // This family does not build on the Epson class, so each command it needs is set here.
    // Alignment, for one, uses 1B 6A instead of 1B 61.
    ModeloStr = QStringLiteral("EscDaruma");
    Cmd.Zera = B({ 0x1B, 0x40 });
    Cmd.EspacoEntreLinhasPadrao = B({ 0x1B, 0x32 });
    Cmd.EspacoEntreLinhas = B({ 0x1B, 0x33 });
    // The closing 0x12 is the condensed-off command, so returning to the normal font ends
    // condensed print too.
    Cmd.FonteNormal = B({ 0x1B, 0x21, 0x00, 0x12 });
    Cmd.FonteA = B({ 0x14 });
    Cmd.FonteB = B({ 0x1B, 0x0F });
    Cmd.LigaNegrito = B({ 0x1B, 0x45 });
    Cmd.DesligaNegrito = B({ 0x1B, 0x46 });
    Cmd.LigaExpandido = B({ 0x1B, 0x57, 0x01 });
    Cmd.DesligaExpandido = B({ 0x1B, 0x57, 0x00 });
    Cmd.LigaSublinhado = B({ 0x1B, 0x2D, 0x01 });
    Cmd.DesligaSublinhado = B({ 0x1B, 0x2D, 0x00 });
    Cmd.LigaItalico = B({ 0x1B, 0x34, 0x01 });
    Cmd.DesligaItalico = B({ 0x1B, 0x34, 0x00 });
    Cmd.LigaCondensado = B({ 0x1B, 0x0F });
    Cmd.DesligaCondensado = B({ 0x12 });
    Cmd.AlinhadoEsquerda = B({ 0x1B, 0x6A, 0x00 });
    Cmd.AlinhadoCentro = B({ 0x1B, 0x6A, 0x01 });
    Cmd.AlinhadoDireita = B({ 0x1B, 0x6A, 0x02 });
    Cmd.CorteTotal = B({ 0x1B, 0x6D });
    Cmd.CorteParcial = B({ 0x1B, 0x6D });
    Cmd.Beep = B({ 0x07 });
    RazaoColunaFonte.Condensada = 0.8421;
    TagsNaoSuportadas = { QStringLiteral("<code128c>") };
}

// Same approach as the Epson builder with other type numbers and limits. Every Code 128 tag maps
// to one type, with neither selector nor digit packing, and the data ends with a zero byte instead
// of following a count.
QByteArray TFscEscDaruma::ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo)
{
    int t;
    if (ATag == "<ean13>")
        t = 0x01;
    else if (ATag == "<ean8>")
        t = 0x02;
    else if (ATag == "<std>")
        t = 0x03;
    else if (ATag == "<inter>")
        t = 0x04;
    else if (ATag.startsWith("<code128"))
        t = 0x05;
    else if (ATag == "<code39>")
        t = 0x06;
    else if (ATag == "<code93>")
        t = 0x07;
    else if (ATag == "<upca>")
        t = 0x08;
    else if (ATag == "<codabar>")
        t = 0x09;
    else if (ATag == "<msi>")
        t = 0x0A;
    else if (ATag == "<code11>")
        t = 0x0B;
    else
        return ACodigo;
    const TFscECFConfigBarras& cfg = FpPosPrinter->ConfigBarras();
    // Zero takes the default here too, but the limits are narrower: a width of 1 becomes 2, a
    // height of 30 becomes 50 and a height of 300 becomes 200.
    const int w = cfg.LarguraLinha == 0 ? 2 : qBound(2, cfg.LarguraLinha, 5);
    const int h = cfg.Altura == 0 ? 50 : qBound(50, cfg.Altura, 200);
    const int p = cfg.MostrarCodigo ? 1 : 0;
    return B({ 0x1B, 0x62, t, w, h, p }) + ACodigo + Byte(0);
}

QByteArray TFscEscDaruma::ComandoQrCode(const QByteArray& ACodigo)
{
    const TFscConfigQRCode& qr = FpPosPrinter->ConfigQRCode();
    const int tamanho = qr.LarguraModulo() == 0 ? 5 : qBound(3, qr.LarguraModulo(), 7);
    // Indexed by ErrorLevel(), from 0 to 3; the lowest level is sent as a zero byte, not as a
    // letter.
    static const int kErro[] = { 0x00, 'M', 'Q', 'H' };
    // The length also covers the size and error level bytes, hence the 2: 300 bytes of data
    // announce 302, sent as 2E 01.
    return B({ 0x1B, 0x81 }) + Word(int(ACodigo.size()) + 2) + B({ tamanho, kErro[qr.ErrorLevel()] }) + ACodigo;
}

QByteArray TFscEscDaruma::ComandoEspacoEntreLinhas(quint8 Espacos)
{
    if (Espacos == 0)
        return Cmd.EspacoEntreLinhasPadrao;
    return Cmd.EspacoEntreLinhas + Byte(Espacos);
}

QByteArray TFscEscDaruma::ComandoLogo()
{
    // A fixed sequence: the configured key codes and scale factors play no part.
    return B({ 0x16, 0x08, 0x16, 0x09 });
}

QByteArray TFscEscDaruma::ComandoGaveta(int)
{
    // The drawer number is ignored and no pulse times are sent.
    return B({ 0x1B, 0x70 });
}

// Two requests, one status byte each. Flags go straight into AStatus, so if the second reply
// fails, those from the first remain beside stErro. The drawer bit is in the second byte, which is
// why FGavetaLida is set only after it.
void TFscEscDaruma::LerStatus(TFscPosPrinterStatus& AStatus)
{
    try {
        quint8 b = Resposta(FpPosPrinter->TxRx(B({ 0x05 }), 1, 500));
        if (Bit(b, 0))
            AStatus.Include(stImprimindo);
        if (Bit(b, 3))
            AStatus.Include(stErro);
        // Bit 4 is inverted in both bytes: clear means offline in the first and cover open in the
        // second. A reply of 0x10 to each request raises no flag.
        if (!Bit(b, 4))
            AStatus.Include(stOffLine);
        if (Bit(b, 5))
            AStatus.Include(stSemPapel);
        if (Bit(b, 7))
            AStatus.Include(stTampaAberta);
        b = Resposta(FpPosPrinter->TxRx(B({ 0x1D, 0x05 }), 1, 500));
        if (Bit(b, 0))
            AStatus.Include(stPoucoPapel);
        if (Bit(b, 1))
            AStatus.Include(stSemPapel);
        if (Bit(b, 3))
            AStatus.Include(stOffLine);
        if (!Bit(b, 4))
            AStatus.Include(stTampaAberta);
        if (Bit(b, 6))
            AStatus.Include(stErro);
        if (Bit(b, 7))
            AStatus.Include(stGavetaAberta);
        FGavetaLida = true;
    } catch (const Exception&) {
        AStatus.Include(stErro);
    }
}

QString TFscEscDaruma::LerInfo()
{
    QString r = Linha(QStringLiteral("Fabricante"), QStringLiteral("Daruma"));
    r += Linha(QStringLiteral("Firmware"), Texto(FpPosPrinter->TxRx(B({ 0x1B, 0xC7 }), 0x0D, 500, true).mid(1)));
    r += Linha(QStringLiteral("Modelo"), Texto(FpPosPrinter->TxRx(B({ 0x1B, 0xC3 }), 0x0D, 500, true).mid(1)));
    // Unlike the two replies above, this one keeps its first byte, and the positions 9, 12 and 40
    // count it.
    const QByteArray s = FpPosPrinter->TxRx(B({ 0x1B, 0xE5 }), 0x0D, 500, true);
    r += Linha(QStringLiteral("Guilhotina"), Caractere(s, 9));
    const QString colunas = Caractere(s, 12);
    // Only "1" and "0" are recognised; any other character, or a reply too short to hold position
    // 12, reports 34 columns.
    r += Linha(QStringLiteral("Colunas"),
        colunas == QLatin1String("1")       ? QStringLiteral("52")
            : colunas == QLatin1String("0") ? QStringLiteral("48")
                                            : QStringLiteral("34"));
    r += Linha(QStringLiteral("CodPage"), Caractere(s, 40));
    return r;
}
