/*
 * Prints receipts by turning tagged text into printer bytes. Text passes through Imprimir, which
 * joins it to the buffered lines, encodes it, lets the tag processor call back into TraduzirTag
 * and TraduzirTagBloco, and hands the result to EnviarStringDevice. The bytes come from the
 * current dialect object, chosen by SetModelo; the base dialect here serves plain text. Tags also
 * change shared state, namely the active fonts, the barcode, QR code and logo settings and the
 * initialization flag, so their order in the text matters. Direct commands go through ImprimirCmd,
 * which empties the buffer first to keep the printed order.
 */
#include "printing/FscPosPrinter.h"

#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/ProgramFolder.h"
#include "printing/FscEscPos.h"

#include <QFile>
#include <utility>

namespace {
const QByteArray kCRLF = "\r\n";

// A decimal integer, or Atual when the text is not one.
int LerNumero(const QByteArray& Texto, int Atual)
{
    bool ok = false;
    // Surrounding blanks are accepted, so " 3 " gives 3. Empty text, "abc" or a value too big for
    // int sets ok to false and keeps Atual.
    const int n = Texto.trimmed().toInt(&ok);
    return ok ? n : Atual;
}

// Any number other than 0 counts as true, and true or false is matched in either case. Other text,
// such as "sim" or an empty block, leaves the setting at Atual.
bool LerBooleano(const QByteArray& Texto, bool Atual)
{
    const QByteArray t = Texto.trimmed().toLower();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n != 0;
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    return Atual;
}

// Drops the characters Aceita refuses and keeps the rest in order: "12-34" filtered with Digito
// gives "1234".
QByteArray Filtrar(const QByteArray& Codigo, const std::function<bool(char)>& Aceita)
{
    QByteArray r;
    r.reserve(Codigo.size());
    for (char c : Codigo)
        if (Aceita(c))
            r.append(c);
    return r;
}

bool Digito(char c)
{
    return c >= '0' && c <= '9';
}

// Zeros in front up to Largura; longer codes keep their first Largura characters.
QByteArray Preencher(const QByteArray& Codigo, int Largura)
{
    // With Largura 7, "123" becomes "0000123". With Largura 12, a 13-digit EAN loses its last
    // digit, the check digit.
    if (Codigo.size() >= Largura)
        return Codigo.left(Largura);
    return QByteArray(Largura - Codigo.size(), '0') + Codigo;
}

// Reduces the content of a barcode tag to characters its symbology takes, before the dialect
// builds the command. Fixed-length codes are padded or cut to their length without the check
// digit, so empty content under <ean8> becomes seven zeros. Tags not named here, such as
// <code128>, keep their content as it is.
QByteArray LimparCodBarras(const QByteArray& Tag, const QByteArray& Codigo)
{
    QByteArray r;
    if (Tag == "<upca>")
        r = Preencher(Filtrar(Codigo, Digito), 11);
    else if (Tag == "<ean13>")
        r = Preencher(Filtrar(Codigo, Digito), 12);
    else if (Tag == "<ean8>")
        r = Preencher(Filtrar(Codigo, Digito), 7);
    else if (Tag == "<upce>" || Tag == "<code128c>" || Tag == "<std>" || Tag == "<code11>" || Tag == "<msi>")
        r = Filtrar(Codigo, Digito);
    else if (Tag == "<code39>")
        r = Filtrar(Codigo,
            [](char c) { return Digito(c) || (c >= 'A' && c <= 'Z') || QByteArrayView(" $%*+-./").contains(c); });
    else if (Tag == "<code93>")
        r = Filtrar(Codigo, [](char c) { return uchar(c) <= 0x7F; });
    else if (Tag == "<inter>") {
        // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a zero in front: "123"
        // becomes "0123".
        r = Filtrar(Codigo, Digito);
        if (r.size() % 2)
            r.prepend('0');
    } else if (Tag == "<codabar>")
        r = Filtrar(Codigo, [](char c) {
            return Digito(c) || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd')
                || QByteArrayView("$+-./:").contains(c);
        });
    else
        r = Codigo;
    // The 255 limit applies to the unfiltered tags as well.
    return r.left(255);
}

// Positions in kTagsPlanas. TraduzirTag finds a tag's index in that list and switches on these
// values, so a tag added, removed or moved in one must change at the same place in the other, or
// later tags would run the wrong command.
enum TTagPlana {
    tpLigaExpandido,
    tpDesligaExpandido,
    tpLigaNegrito,
    tpDesligaNegrito,
    tpLigaSublinhado,
    tpDesligaSublinhado,
    tpLigaCondensado,
    tpDesligaCondensado,
    tpLigaItalico,
    tpDesligaItalico,
    tpFonteNormal,
    tpFonteA,
    tpFonteB,
    tpLigaInvertido,
    tpDesligaInvertido,
    tpAlinhadoEsquerda,
    tpAlinhadoCentro,
    tpAlinhadoDireita,
    tpLinhaSimples,
    tpLinhaDupla,
    tpPularLinhas,
    tpLogo,
    tpCorteParcial,
    tpCorteTotal,
    tpAbreGaveta,
    tpBeep,
    tpZera,
    tpLF,
    tpCR,
};

// Tags that stand alone. Pairs such as <n> and </n> are two separate commands here, not a block
// with content.
const QList<QByteArray> kTagsPlanas
    = { "<e>", "</e>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>", "</fn>", "</fa>", "</fb>", "<in>",
          "</in>", "</ae>", "</ce>", "</ad>", "</linha_simples>", "</linha_dupla>", "</pular_linhas>", "</logo>",
          "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>", "</zera>", "</lf>", "</cr>" };

// Help texts matched to kTagsPlanas by position, so both lists must keep the same length and
// order.
const QStringList kAjudaPlanas = { QStringLiteral("Liga Expandido"), QStringLiteral("Desliga Expandido"),
    QStringLiteral("Liga Negrito"), QStringLiteral("Desliga Negrito"), QStringLiteral("Liga Sublinhado"),
    QStringLiteral("Desliga Sublinhado"), QStringLiteral("Liga Condensado"), QStringLiteral("Desliga Condensado"),
    QStringLiteral("Liga Italico"), QStringLiteral("Desliga Italico"), QStringLiteral("Fonte Normal"),
    QStringLiteral("Liga Fonte Tipo A (normal)"), QStringLiteral("Liga Fonte Tipo B (condensada)"),
    QStringLiteral("Liga Fonte Invertida (Fundo Preto)"), QStringLiteral("Desliga Fonte Invertida"),
    QStringLiteral("Liga Alinhamento a Esquerda"), QStringLiteral("Liga Alinhamento ao Centro"),
    QStringLiteral("Liga Alinhamento a Direita"), QStringLiteral("Imprime Linha Simples"),
    QStringLiteral("Imprime Linha Dupla"), QStringLiteral("Pula N Linhas de acordo com propriedade do componente"),
    QStringLiteral("Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"),
    QStringLiteral("Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"),
    QStringLiteral("Efetua Corte Total no papel"), QStringLiteral("Aciona a abertura da Gaveta de Dinheiro"),
    QStringLiteral("Emite um Beep na Impressora (não disponivel em alguns modelos)"),
    QStringLiteral("Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas"),
    QStringLiteral("Pula para a própxima linha"), QStringLiteral("Retorna para o Inicio da Linha") };

// Block tags that pad their content to the current line width. Their help texts follow the same
// order.
const QList<QByteArray> kTagsBlocoAlinhamento = { "<ad>", "<ae>", "<ce>" };
const QStringList kAjudaBlocoAlinhamento = { QStringLiteral("Texto Alinhado a Direita"),
    QStringLiteral("Texto Alinhado a Esquerda"), QStringLiteral("Texto Centralizado") };

// Also the membership test in TraduzirTagBloco: a tag listed here that no earlier branch catches
// is sent to ComandoCodBarras. Help texts are again matched by position.
const QList<QByteArray> kTagsCodBarras = { "<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>",
    "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>", "<qrcode>" };
const QStringList kAjudaCodBarras = { QStringLiteral("Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"),
    QStringLiteral("Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"),
    QStringLiteral("Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"),
    QStringLiteral("Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"),
    QStringLiteral("Cod.Barras Code11 - apenas números, tamanho livre"),
    QStringLiteral("Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"),
    QStringLiteral("Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"),
    QStringLiteral("Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"),
    QStringLiteral("Cod.Barras UPCA - 11 numeros e 1 dig.verificador"),
    QStringLiteral("Cod.Barras UPCE - 11 numeros e 1 dig.verificador"),
    QStringLiteral("Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"),
    QStringLiteral("Cod.Barra MSI - Apenas números, 1 dígito verificador"),
    QStringLiteral("Cod.Barras Code128 - Subtipo A"),
    QStringLiteral("Cod.Barras Code128 - Subtipo B (padrão) = <code128>"),
    QStringLiteral("Cod.Barras Code128 - Subtipo C (informar valores em BCD)"), QStringLiteral("Cod.Barras QrCode") };

// Most of these only change a setting and print nothing. The exceptions are <abre_gaveta> and
// <qrcode>, which yield commands, and <ignorar_tags>, which has no branch of its own in
// TraduzirTagBloco.
const QList<QByteArray> kTagsBlocoConfig = { "<abre_gaveta>", "<barra_mostrar>", "<barra_largura>", "<barra_altura>",
    "<qrcode>", "<qrcode_tipo>", "<qrcode_largura>", "<qrcode_error>", "<logo_imprimir>", "<logo_kc1>", "<logo_kc2>",
    "<logo_fatorx>", "<logo_fatory>", "<ignorar_tags>" };
const QStringList kAjudaBlocoConfig = { QStringLiteral("Abertura de Gaveta Específica (1 ou 2)"),
    QStringLiteral("Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"),
    QStringLiteral("Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"),
    QStringLiteral("Configura a Altura do Cod.Barras: 0 a 255. (0=default)"),
    QStringLiteral("Imprime QRCode de acordo com \"ConfigQRCode\""), QStringLiteral("Configura o Tipo de QRCode: 1,2"),
    QStringLiteral("Configura a Largura do QRCode: 1 a 16"), QStringLiteral("Configura o Error Level do QRCode: 0 a 3"),
    QStringLiteral("Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"),
    QStringLiteral("Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"),
    QStringLiteral("Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"),
    QStringLiteral("Configura o aumento Horizonal do Logo, de 1 a 4"),
    QStringLiteral("Configura o aumento Vertical do Logo, de 1 a 4"),
    QStringLiteral("Ignora todas as Tags contidas no Bloco") };

// Control characters made readable for the log.
QByteArray TraduzirControles(const QByteArray& Texto)
{
    QByteArray r;
    // Room for names longer than the byte they replace: one 0x1B becomes the five characters
    // "[ESC]".
    r.reserve(Texto.size() * 2);
    for (char ch : Texto) {
        const uchar c = uchar(ch);
        const char* nome = nullptr;
        switch (c) {
        case 0x00:
            nome = "[NUL]";
            break;
        case 0x01:
            nome = "[SOH]";
            break;
        case 0x02:
            nome = "[STX]";
            break;
        case 0x03:
            nome = "[ETX]";
            break;
        case 0x05:
            nome = "[ENQ]";
            break;
        case 0x06:
            nome = "[ACK]";
            break;
        case 0x08:
            nome = "[BS]";
            break;
        case 0x09:
            nome = "[TAB]";
            break;
        case 0x0A:
            nome = "[LF]";
            break;
        case 0x0C:
            nome = "[FF]";
            break;
        case 0x0D:
            nome = "[CR]";
            break;
        case 0x11:
            nome = "[WAK]";
            break;
        case 0x15:
            nome = "[NAK]";
            break;
        case 0x1B:
            nome = "[ESC]";
            break;
        case 0x1C:
            nome = "[FS]";
            break;
        case 0x1D:
            nome = "[GS]";
            break;
        default:
            break;
        }
        // Bytes with no name that are not printable ASCII appear as a decimal number in brackets:
        // 0x07 becomes "[7]" and 0xE7 becomes "[231]".
        if (nome)
            r += nome;
        else if (c >= 0x20 && c <= 0x7E)
            r += ch;
        else
            r += '[' + QByteArray::number(c) + ']';
    }
    return r;
}

QByteArray Tempo(std::pair<const char*, const char*> Formato)
{
    // Date and time apart: a local QDateTime looks the time zone up on every log line.
    const TDateTime agora = Now();
    // Both halves come from the same reading of the clock, so a call around midnight cannot join
    // one day's date to the next day's time.
    return (agora.ToQDate().toString(QLatin1String(Formato.first)) + QLatin1Char(' ')
        + agora.ToQTime().toString(QLatin1String(Formato.second)))
        .toLatin1();
}
} // namespace

QString ModeloToStr(TFscPosPrinterModelo Modelo)
{
    // Without a default label, compilers can warn when a new model is added to the enum but not
    // here.
    switch (Modelo) {
    case ppTexto:
        return QStringLiteral("ppTexto");
    case ppEscPosEpson:
        return QStringLiteral("ppEscPosEpson");
    case ppEscBematech:
        return QStringLiteral("ppEscBematech");
    case ppEscDaruma:
        return QStringLiteral("ppEscDaruma");
    case ppEscElgin:
        return QStringLiteral("ppEscElgin");
    case ppEscDiebold:
        return QStringLiteral("ppEscDiebold");
    }
    // Reached only by a value outside the named models, which is then shown as its number.
    return QString::number(int(Modelo));
}

// ---------------------------------------------------------------- the plain-text dialect

TFscPosPrinterClass::TFscPosPrinterClass(TFscPosPrinter* AOwner)
    : FpPosPrinter(AOwner)
{
}

// Giving the content back unchanged is the signal that the dialect did not handle the tag.
// TFscPosPrinter::TraduzirTagBloco compares the two and then applies its own handling.
QByteArray TFscPosPrinterClass::TraduzirTagBloco(const QByteArray&, const QByteArray& ConteudoBloco)
{
    return ConteudoBloco;
}

// Without barcode commands, the cleaned code itself is printed as text.
QByteArray TFscPosPrinterClass::ComandoCodBarras(const QByteArray&, const QByteArray& ACodigo)
{
    return ACodigo;
}

// A QR code has no useful text form, so the plain-text printer leaves it out rather than printing
// its content.
QByteArray TFscPosPrinterClass::ComandoQrCode(const QByteArray&)
{
    return QByteArray();
}

QByteArray TFscPosPrinterClass::ComandoEspacoEntreLinhas(quint8)
{
    return QByteArray();
}

QByteArray TFscPosPrinterClass::ComandoPaginaCodigo(TFscPosPaginaCodigo)
{
    return QByteArray();
}

QByteArray TFscPosPrinterClass::ComandoLogo()
{
    return QByteArray();
}

QByteArray TFscPosPrinterClass::ComandoGaveta(int)
{
    return QByteArray();
}

// Built from two virtual calls, so a family that overrides only the line spacing or only the code
// page still gets a matching start sequence. In the plain-text dialect both parts are empty, and
// so is the result.
QByteArray TFscPosPrinterClass::ComandoInicializa()
{
    return ComandoEspacoEntreLinhas(FpPosPrinter->EspacoEntreLinhas())
        + ComandoPaginaCodigo(FpPosPrinter->PaginaDeCodigo());
}

QByteArray TFscPosPrinterClass::ComandoPuloLinhas(int NLinhas)
{
    QByteArray r;
    // Each skipped line is a blank followed by a line feed, so 2 gives " \n \n". Zero or a
    // negative number gives an empty result.
    for (int i = 0; i < NLinhas; ++i)
        r += " \n";
    return r;
}

// Picks the on or off command from the dialect's Cmd table. Tracking which fonts are active is
// left to TraduzirTag, since this method changes no state.
QByteArray TFscPosPrinterClass::ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar)
{
    switch (TipoFonte) {
    case ftCondensado:
        return Ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido:
        return Ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito:
        return Ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado:
        return Ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido:
        return Ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico:
        return Ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    // Fonts A and B exclude each other, so switching B off means selecting A. The </fa> tag relies
    // on this.
    case ftFonteB:
        return Ligar ? Cmd.FonteB : Cmd.FonteA;
    // Normal has no on and off pair. TraduzirTag takes it from Cmd.FonteNormal instead.
    case ftNormal:
        break;
    }
    return QByteArray();
}

// Adds nothing to the status, so for the plain-text model the caller's set stays as it was passed
// in.
void TFscPosPrinterClass::LerStatus(TFscPosPrinterStatus&) { }

QString TFscPosPrinterClass::LerInfo()
{
    return QString();
}

// ---------------------------------------------------------------- the printer

TFscPosPrinter::TFscPosPrinter(TComponent* AOwner)
    : TFscComponent(AOwner)
    , FDevice(new TFscDevice(this))
    , FPosPrinterClass(std::make_unique<TFscPosPrinterClass>(this))
    , FBuffer([this] { AoMudarBuffer(); })
{
    // The dialect pointer is already filled with the plain-text dialect at this point, because the
    // other methods use it without a null check.
    FDevice->SetName(QStringLiteral("Device"));
    FDevice->SetSubComponent(true);
    RegistrarTags();
    // Both callbacks capture this and write their result into r. Imprimir triggers them through
    // DecodificarTagsFormatacao, so tags are translated in the middle of a print and can read and
    // change the printer's state.
    FTagProcessor.OnTraduzirTag = [this](const QByteArray& ATag, QByteArray& r) { r = TraduzirTag(ATag); };
    FTagProcessor.OnTraduzirTagBloco = [this](const QByteArray& ATag, const QByteArray& Conteudo, QByteArray& r) {
        r = TraduzirTagBloco(ATag, Conteudo);
    };
}

TFscPosPrinter::~TFscPosPrinter() = default;

QString TFscPosPrinter::ArqLOGPadrao()
{
    return ProgramFile(QStringLiteral("posprinter.log"));
}

void TFscPosPrinter::RegistrarTags()
{
    // The last argument tells standalone tags (false) from tags that enclose content (true). It
    // decides whether a tag ends up in TraduzirTag or in TraduzirTagBloco.
    FTagProcessor.AddTags(kTagsPlanas, kAjudaPlanas, false);
    FTagProcessor.AddTags(kTagsBlocoAlinhamento, kAjudaBlocoAlinhamento, true);
    FTagProcessor.AddTags(kTagsCodBarras, kAjudaCodBarras, true);
    FTagProcessor.AddTags(kTagsBlocoConfig, kAjudaBlocoConfig, true);
}

void TFscPosPrinter::SetModelo(TFscPosPrinterModelo Value)
{
    // Setting the current model again keeps both the dialect object and an open connection.
    if (Value == FModelo)
        return;
    // The model never changes under an open connection. It is not opened again here, so the caller
    // has to call Ativar afterwards.
    if (Ativo())
        Desativar();
    GravarLog("SetModelo(" + ModeloToStr(Value).toLatin1() + ")", false, true);
    FPosPrinterClass.reset();
    switch (Value) {
    case ppEscPosEpson:
        FPosPrinterClass = std::make_unique<TFscEscPosEpson>(this);
        break;
    case ppEscBematech:
        FPosPrinterClass = std::make_unique<TFscEscBematech>(this);
        break;
    case ppEscDaruma:
        FPosPrinterClass = std::make_unique<TFscEscDaruma>(this);
        break;
    case ppEscElgin:
        FPosPrinterClass = std::make_unique<TFscEscElgin>(this);
        break;
    case ppEscDiebold:
        FPosPrinterClass = std::make_unique<TFscEscDiebold>(this);
        break;
    // Covers ppTexto and any value without a class of its own.
    default:
        FPosPrinterClass = std::make_unique<TFscPosPrinterClass>(this);
        break;
    }
    FModelo = Value;
}

// The ratio is the width of a condensed character relative to a normal one. With 48 normal columns
// and a ratio of 0.75 the line holds 64; fractions are cut off. A ratio of zero or less falls back
// to the normal width instead of dividing by it.
int TFscPosPrinter::ColunasFonteCondensada() const
{
    const double razao = FPosPrinterClass->RazaoColunaFonte.Condensada;
    return razao > 0 ? int(FColunasFonteNormal / razao) : FColunasFonteNormal;
}

// Same rule for wide characters: 48 normal columns and a ratio of 2 leave 24.
int TFscPosPrinter::ColunasFonteExpandida() const
{
    const double razao = FPosPrinterClass->RazaoColunaFonte.Expandida;
    return razao > 0 ? int(FColunasFonteNormal / razao) : FColunasFonteNormal;
}

// Width of the line in the font active right now, which TraduzirTag keeps in FFonteStatus.
// Condensed wins when expanded is on as well. Rules and aligned blocks use this value, so a font
// tag must come before them to count.
int TFscPosPrinter::Colunas() const
{
    if (FFonteStatus.Contains(ftCondensado))
        return ColunasFonteCondensada();
    if (FFonteStatus.Contains(ftExpandido))
        return ColunasFonteExpandida();
    return FColunasFonteNormal;
}

// ---------------------------------------------------------------- log

QByteArray TFscPosPrinter::LogTempo() const
{
    return Tempo({ "dd/MM/yy", "hh:mm:ss:zzz" });
}

void TFscPosPrinter::GravarLog(const QByteArray& AString, bool Traduz, bool AdicionaTempo)
{
    // Checked first, so a printer that is not logging skips the conversion and the clock.
    if (!Logando())
        return;
    QByteArray linha = Traduz ? TraduzirControles(AString) : AString;
    // The handler sees the line before the time is added. If it sets tratado, nothing is written
    // to the file.
    if (OnGravarLog) {
        bool tratado = false;
        OnGravarLog(FromAnsi(linha), tratado);
        if (tratado)
            return;
    }
    // Carries day and month only; the year appears in the ATIVAR and DESATIVAR banners through
    // LogTempo.
    if (AdicionaTempo)
        linha = "-- " + Tempo({ "dd/MM", "hh:mm:ss:zzz" }) + " - " + linha;
    if (FArqLOG.isEmpty())
        return;
    // The file is opened by the first line that needs it and then stays open. If it cannot be
    // opened, this line is dropped without an error, so logging never stops a print, and the next
    // line tries again.
    if (!FLog) {
        FLog = std::make_unique<QFile>(FArqLOG);
        if (!FLog->open(QIODevice::WriteOnly | QIODevice::Append)) {
            FLog.reset();
            return;
        }
    }
    FLog->write(linha + kCRLF);
    // Flushed after each line, so that what was logged before a crash is not left in the program's
    // own buffer.
    FLog->flush();
}

void TFscPosPrinter::FechaLog()
{
    // Destroying the QFile closes it. A later GravarLog opens the file again in append mode, so
    // this can be called at any time.
    FLog.reset();
}

void TFscPosPrinter::SetArqLOG(const QString& Value)
{
    // The open file belongs to the old name, so it is closed before the name changes. The new one
    // opens with the next line logged.
    if (Value != FArqLOG)
        FechaLog();
    FArqLOG = Value;
}

// ---------------------------------------------------------------- activation

void TFscPosPrinter::Ativar()
{
    if (Ativo())
        return;
    // Opened again for each activation: a log moved away meanwhile starts anew.
    FechaLog();
    QByteArray porta;
    const QByteArray nome = FDevice->Porta().toUtf8();
    if (FDevice->IsTXTFilePort())
        porta = "  - Arquivo: " + nome;
    else if (FDevice->IsDLLPort())
        porta = "  - DLL....: " + nome;
    else if (FDevice->IsSerialPort())
        porta = "  - Serial.: " + nome + " - " + FDevice->DeviceToString(false).toUtf8();
    else
        porta = "  - Porta..: " + nome;
    const QByteArray tracos(80, '-');
    // Written before the device is opened, so when opening fails the log still shows the port,
    // model and timeout that were used.
    GravarLog(kCRLF + tracos + kCRLF + "ATIVAR - " + LogTempo() + kCRLF
        + "  - Modelo.: " + FPosPrinterClass->ModeloStr.toUtf8() + kCRLF
        + "  - TimeOut: " + QByteArray::number(FDevice->TimeOut()) + kCRLF + porta + kCRLF + tracos + kCRLF);
    FDevice->Ativar();
    // Marks the printer as not yet set up; the next send puts the initialization commands in front
    // of its data.
    FInicializada = false;
}

void TFscPosPrinter::Desativar()
{
    const QByteArray tracos(80, '-');
    // Has to come before FechaLog, since logging afterwards would open the file again.
    GravarLog(kCRLF + tracos + kCRLF + "DESATIVAR - " + LogTempo() + kCRLF + tracos + kCRLF);
    FechaLog();
    FDevice->Desativar();
    FInicializada = false;
}

void TFscPosPrinter::AtivarPorta()
{
    // Looks at the device rather than at the component's own Ativo, so a port left open is reused
    // without another log entry.
    if (FDevice->Ativo())
        return;
    GravarLog("Ativando a porta: " + FDevice->Porta().toUtf8(), false, true);
    FDevice->Ativar();
}

void TFscPosPrinter::DesativarPorta()
{
    GravarLog("Desativando a porta: " + FDevice->Porta().toUtf8(), false, true);
    FDevice->Desativar();
    // A serial printer keeps its initialized mark when the port closes. On other ports the next
    // send after reopening carries the initialization again, unless its data already contains it.
    if (!FDevice->IsSerialPort())
        FInicializada = false;
}

// ---------------------------------------------------------------- printing

QByteArray TFscPosPrinter::CodificarPaginaDeCodigo(const QString& AString) const
{
    // With a code page chosen, the text is converted to it and returned without the filtering
    // below.
    if (FPaginaDeCodigo != pcNone)
        return CodePageFromUnicode(AString, CodePageDoNumero(NumeroPaginaCodigo(FPaginaDeCodigo)));
    // Accents folded to their base letter; anything else outside printable ASCII is a blank.
    QByteArray r = ToAnsi(AString);
    // Only backspace, line feed and carriage return survive among the control characters. An
    // escape byte written into the text therefore becomes a blank when no code page is set;
    // printer commands have to come from tags or from ImprimirCmd.
    for (char& ch : r) {
        const uchar c = uchar(ch);
        if (const char base = LetraBase(c))
            ch = base;
        // Read again because the folding above may have replaced the character.
        const uchar d = uchar(ch);
        if (!(d == 0x08 || d == 0x0A || d == 0x0D || (d >= 0x20 && d <= 0x7E)))
            ch = ' ';
    }
    return r;
}

// Gives the numeric identifier of a page, with 65001 being the one Windows uses for UTF-8. The 0
// for pcNone means no page, and CodificarPaginaDeCodigo handles that case before it calls this.
int TFscPosPrinter::NumeroPaginaCodigo(TFscPosPaginaCodigo APagCodigo)
{
    switch (APagCodigo) {
    case pc437:
        return 437;
    case pc850:
        return 850;
    case pc852:
        return 852;
    case pc860:
        return 860;
    case pcUTF8:
        return 65001;
    case pc1252:
        return 1252;
    case pcNone:
        break;
    }
    return 0;
}

void TFscPosPrinter::Imprimir(
    const QString& AString, bool PulaLinha, bool DecodificarTags, bool CodificarPagina, int Copias)
{
    // Under FControlePorta an inactive printer is accepted, because EnviarStringDevice opens and
    // closes the port around each send.
    if (!FControlePorta && !Ativo())
        throw EPosPrinterException(QStringLiteral("Não está Ativo"));

    // Buffered lines go first, each ended by a line break, and AString follows them. Callers that
    // only want to empty the buffer pass an empty string.
    QString texto;
    for (const QString& linha : FBuffer.Linhas())
        texto += linha + QStringLiteral("\r\n");
    texto += AString;
    // The lines are already copied into texto. The flag makes AoMudarBuffer return at once while
    // the buffer is being changed, so this method is not entered a second time.
    if (!FBuffer.IsEmpty()) {
        FImprimindoBuffer = true;
        FBuffer.Clear();
        FImprimindoBuffer = false;
    }

    if (Logando()) {
        GravarLog("Imprimir, Copias:" + QByteArray::number(Copias) + ", DecodificarTags:"
                + (DecodificarTags ? "SIM" : "NAO") + ", TraduzirTags:" + (TraduzirTags() ? "SIM" : "NAO"),
            false, true);
        GravarLog(ToAnsi(texto), false, true);
    }

    // Encoding comes before the tags are decoded. The other way round, the command bytes the tags
    // produce would go through the conversion too and could be changed or blanked.
    QByteArray dados = CodificarPagina ? CodificarPaginaDeCodigo(texto) : ToAnsi(texto);
    if (DecodificarTags)
        dados = FTagProcessor.DecodificarTagsFormatacao(dados);
    if (PulaLinha)
        dados += kCRLF;
    // Tags were decoded once, so each copy gets identical bytes. With zero or fewer copies nothing
    // is sent, yet the buffer is emptied and setting tags have taken effect.
    for (int i = 0; i < Copias; ++i)
        EnviarStringDevice(dados);
}

void TFscPosPrinter::ImprimirLinha(const QString& AString)
{
    // Ends the line, decodes tags, applies the code page and prints one copy.
    Imprimir(AString, true, true, true, 1);
}

void TFscPosPrinter::EnviarStringDevice(QByteArray AString)
{
    // Nothing to send, so the port is not opened either and the initialized mark stays as it is.
    if (AString.isEmpty())
        return;
    // Stays outside the try block: if opening fails, the cleanup below does not run for a port
    // that was never opened.
    AtivarPorta();
    try {
        // The first data after an activation must carry the initialization commands. Data that
        // already contains them, as after </zera> or from Inicializar, is not given them twice. An
        // empty sequence counts as contained, so plain text is marked initialized with nothing
        // added. A lone Zera command goes out unprefixed and leaves the mark off, because Zerar
        // sends the initialization right after it.
        if (!FInicializada) {
            const QByteArray inicio = FPosPrinterClass->ComandoInicializa();
            if (AString.contains(inicio)) {
                FInicializada = true;
            } else if (AString != FPosPrinterClass->Cmd.Zera) {
                GravarLog("EnviarStringDevice - Inicializando: " + inicio, true, true);
                AString.prepend(inicio);
                FInicializada = true;
            }
        }
        bool tratado = false;
        if (OnEnviarStringDevice)
            OnEnviarStringDevice(AString, tratado);
        // A handler that sets tratado has taken over delivery, so the device gets nothing. The
        // initialized mark is set either way.
        if (tratado) {
            GravarLog("OnEnviarStringDevice( " + AString + ")", true, true);
        } else {
            GravarLog("EnviarStringDevice( " + AString + ")", true, true);
            FDevice->EnviaString(AString);
        }
    } catch (...) {
        // When the port is managed per send, a failed one must close it as well. The error then
        // goes on to the caller.
        if (FControlePorta)
            DesativarPorta();
        throw;
    }
    if (FControlePorta)
        DesativarPorta();
}

void TFscPosPrinter::ImprimirCmd(const QByteArray& AString)
{
    // Pending lines are printed first, otherwise a cut or a drawer pulse would overtake text that
    // was queued before it. An empty command just empties the buffer.
    if (!FBuffer.IsEmpty())
        Imprimir(QString(), false, true, true, 1);
    if (!AString.isEmpty())
        EnviarStringDevice(AString);
}

void TFscPosPrinter::Inicializar()
{
    GravarLog("Inicializar", false, true);
    ImprimirCmd(FPosPrinterClass->ComandoInicializa());
    // Set here too because a dialect with no initialization commands sends nothing, and
    // EnviarStringDevice would then not set it.
    FInicializada = true;
}

void TFscPosPrinter::Zerar()
{
    GravarLog("Zerar", false, true);
    // Sent on its own, which is the form EnviarStringDevice recognizes and lets through without
    // the initialization in front.
    ImprimirCmd(FPosPrinterClass->Cmd.Zera);
    FInicializada = false;
    // The product is a set intersection: condensed, expanded, bold and the rest are dropped, so
    // Colunas goes back to the normal width. Only ftNormal and ftFonteB can remain.
    FFonteStatus = FFonteStatus * TFscPosFonte { ftNormal, ftFonteB };
    Inicializar();
}

void TFscPosPrinter::PularLinhas(int NumLinhas)
{
    GravarLog("PularLinhas(" + QByteArray::number(NumLinhas) + ")", false, true);
    // Zero stands for the configured gap between receipts. A negative number skips no lines,
    // though the buffer is still emptied.
    if (NumLinhas == 0)
        NumLinhas = FLinhasEntreCupons;
    ImprimirCmd(FPosPrinterClass->ComandoPuloLinhas(NumLinhas));
}

void TFscPosPrinter::CortarPapel(bool Parcial)
{
    GravarLog(QByteArray("CortarPapel(") + (Parcial ? "Parcial" : "Total") + ")", false, true);
    // Cuts where the paper stands: unlike the cut tags, this feeds no lines first and does not
    // look at FCortaPapel.
    ImprimirCmd(Parcial ? FPosPrinterClass->Cmd.CorteParcial : FPosPrinterClass->Cmd.CorteTotal);
    // Blocks the calling thread for half a second after the command.
    Sleep(500);
}

void TFscPosPrinter::AbrirGaveta()
{
    GravarLog("AbrirGaveta", false, true);
    // Drawer 1 is fixed here; <abre_gaveta> in the text can choose another.
    ImprimirCmd(FPosPrinterClass->ComandoGaveta(1));
    Sleep(500);
}

void TFscPosPrinter::AoMudarBuffer()
{
    // The limit is the number of lines that may wait: with FLinhasBuffer at 5, the sixth line
    // prints them all. With zero or less nothing is printed automatically, and the lines wait for
    // the next Imprimir or ImprimirCmd.
    if (FImprimindoBuffer || FLinhasBuffer <= 0 || FBuffer.Count() <= FLinhasBuffer)
        return;
    GravarLog("Esvaziando Buffer: " + QByteArray::number(FBuffer.Count()) + " linhas", false, true);
    Imprimir(QString(), false, true, true, 1);
}

void TFscPosPrinter::RetornarTags(QStringList& AStringList, bool IncluiAjuda) const
{
    FTagProcessor.RetornarTags(AStringList, IncluiAjuda);
}

void TFscPosPrinter::ImprimirTags()
{
    QStringList tags;
    RetornarTags(tags, true);
    // The <ignorar_tags> block makes the list print as text; without it the listed tags would be
    // carried out. Only the reset and the condensed font before it and the cut after it take
    // effect.
    tags.prepend(QStringLiteral("</zera><c><ignorar_tags>"));
    tags << QStringLiteral("</ignorar_tags>") << QStringLiteral("</corte_total>");
    // A flush at FLinhasBuffer lines would separate the start of the <ignorar_tags> block from its
    // end. The list also replaces whatever the buffer held.
    FImprimindoBuffer = true; // the whole list prints at once
    FBuffer.Clear();
    FBuffer.AddStrings(tags);
    FImprimindoBuffer = false;
    Imprimir(QString(), false, true, true, 1);
}

// ---------------------------------------------------------------- queries

QByteArray TFscPosPrinter::TxRx(const QByteArray& ACmd, quint8 BytesToRead, int ATimeOut, bool WaitForTerminator)
{
    // Goes straight to the device, without EnviarStringDevice: no initialization is added, the
    // event is not raised and the port is not opened. It has to be open already, which
    // LerStatusImpressora and LerInfoImpressora see to before they call the dialect.
    FDevice->Limpar();
    GravarLog("TX -> " + ACmd, true, true);
    FDevice->EnviaString(ACmd);
    Sleep(10);
    QByteArray r;
    // BytesToRead has two meanings. Normally it is the number of bytes expected, at most 255; when
    // waiting for a terminator it is the code of the byte that ends the reply, so 0 waits for a
    // NUL.
    if (WaitForTerminator)
        r = FDevice->LeString(ATimeOut, 0, QByteArray(1, char(BytesToRead)));
    else
        r = FDevice->LeString(ATimeOut, BytesToRead);
    GravarLog("RX <- " + r, true, true);
    return r;
}

TFscPosPrinterStatus TFscPosPrinter::LerStatusImpressora()
{
    // Remembered so that a query leaves the port open or closed as it found it, on success and on
    // failure alike.
    const bool estavaAtivo = FDevice->Ativo();
    TFscPosPrinterStatus status;
    auto restaura = [&] {
        if (FDevice->Ativo() != estavaAtivo)
            FDevice->SetAtivo(estavaAtivo);
    };
    try {
        FDevice->Ativar();
        // Replies are read only over serial and TCP ports. Elsewhere the status says so through
        // stNaoSerial instead of raising an error.
        if (!FDevice->IsSerialPort() && !FDevice->IsTCPPort()) {
            status.Include(stNaoSerial);
        } else {
            // Clears the mark of an earlier query, so that the inversion below depends only on
            // what this LerStatus reads.
            FPosPrinterClass->SetGavetaLida(false);
            FPosPrinterClass->LerStatus(status);
            // A sensor wired the other way round reports the drawer the other way round;
            // only a sensor that was actually read can be inverted.
            if (FConfigGaveta.SinalInvertido && FPosPrinterClass->GavetaLida()) {
                if (status.Contains(stGavetaAberta))
                    status.Exclude(stGavetaAberta);
                else
                    status.Include(stGavetaAberta);
            }
        }
    } catch (...) {
        restaura();
        throw;
    }
    restaura();
    return status;
}

QString TFscPosPrinter::LerInfoImpressora()
{
    const bool estavaAtivo = FDevice->Ativo();
    auto restaura = [&] {
        if (FDevice->Ativo() != estavaAtivo)
            FDevice->SetAtivo(estavaAtivo);
    };
    QString r;
    try {
        FDevice->Ativar();
        // Unlike the status query, this one raises an error on a port that cannot answer. It is
        // thrown inside the try block so that the port state is still restored.
        if (!FDevice->IsSerialPort() && !FDevice->IsTCPPort())
            throw EPosPrinterException(QStringLiteral("Leitura de Informações só disponivel em Portas Seriais ou TCP"));
        r = FPosPrinterClass->LerInfo();
    } catch (...) {
        restaura();
        throw;
    }
    restaura();
    return r;
}

// ---------------------------------------------------------------- tags

QByteArray TFscPosPrinter::TraduzirTag(const QByteArray& ATag)
{
    // Built once, on the first call, from the positions in kTagsPlanas. A tag that is not in it
    // looks up as -1, reaches the default branch and yields nothing.
    static const QHash<QByteArray, int> indice = [] {
        QHash<QByteArray, int> h;
        for (int i = 0; i < kTagsPlanas.size(); ++i)
            h.insert(kTagsPlanas[i], i);
        return h;
    }();
    TFscPosPrinterClass& d = *FPosPrinterClass;
    // Records the font even if the dialect has no command for it, because the line width in
    // Colunas follows FFonteStatus and not the bytes sent.
    auto fonte = [&](TFscPosTipoFonte Tipo, bool Ligar) {
        QByteArray r = d.ComandoFonte(Tipo, Ligar);
        if (Ligar)
            FFonteStatus.Include(Tipo);
        else
            FFonteStatus.Exclude(Tipo);
        return r;
    };
    // Feeds the gap between receipts before cutting. With FCortaPapel off the feed still happens,
    // so receipts stay apart and can be torn by hand.
    auto corte = [&](const QByteArray& Cmd) {
        QByteArray r = d.ComandoPuloLinhas(FLinhasEntreCupons);
        if (FCortaPapel)
            r += Cmd;
        return r;
    };
    QByteArray r;
    switch (indice.value(ATag, -1)) {
    case tpLigaExpandido:
        r = fonte(ftExpandido, true);
        break;
    case tpDesligaExpandido:
        r = fonte(ftExpandido, false);
        break;
    case tpLigaNegrito:
        r = fonte(ftNegrito, true);
        break;
    case tpDesligaNegrito:
        r = fonte(ftNegrito, false);
        break;
    case tpLigaSublinhado:
        r = fonte(ftSublinhado, true);
        break;
    case tpDesligaSublinhado:
        r = fonte(ftSublinhado, false);
        break;
    case tpLigaCondensado:
        r = fonte(ftCondensado, true);
        break;
    case tpDesligaCondensado:
        r = fonte(ftCondensado, false);
        break;
    case tpLigaItalico:
        r = fonte(ftItalico, true);
        break;
    case tpDesligaItalico:
        r = fonte(ftItalico, false);
        break;
    case tpLigaInvertido:
        r = fonte(ftInvertido, true);
        break;
    case tpDesligaInvertido:
        r = fonte(ftInvertido, false);
        break;
    case tpFonteB:
        r = fonte(ftFonteB, true);
        break;
    case tpFonteA:
        // Font A is the absence of font B, so no separate mark is kept for it.
        r = fonte(ftFonteB, false);
        break;
    case tpFonteNormal:
        r = d.Cmd.FonteNormal;
        // Same intersection as in Zerar: the styles are dropped and a selected font B stays
        // recorded.
        FFonteStatus = FFonteStatus * TFscPosFonte { ftNormal, ftFonteB };
        break;
    case tpZera:
        // The reset is followed at once by line spacing and code page, so the text after the tag
        // prints with the configured values.
        r = d.Cmd.Zera + d.ComandoInicializa();
        FInicializada = true;
        FFonteStatus = FFonteStatus * TFscPosFonte { ftNormal, ftFonteB };
        break;
    case tpLinhaSimples:
        // The length follows the font active at this point: with 48 normal columns and a condensed
        // ratio of 0.75, the rule after <c> has 64 dashes.
        r = QByteArray(qMax(0, Colunas()), '-');
        break;
    case tpLinhaDupla:
        r = QByteArray(qMax(0, Colunas()), '=');
        break;
    case tpPularLinhas:
        r = d.ComandoPuloLinhas(FLinhasEntreCupons);
        break;
    case tpCorteParcial:
        r = corte(d.Cmd.CorteParcial);
        break;
    case tpCorteTotal:
        r = corte(d.Cmd.CorteTotal);
        break;
    case tpAbreGaveta:
        r = d.ComandoGaveta(1);
        break;
    case tpBeep:
        r = d.Cmd.Beep;
        break;
    case tpLogo:
        // With the logo ignored the tag disappears from the output. <logo_imprimir> earlier in the
        // same text can switch this.
        if (!FConfigLogo.IgnorarLogo)
            r = d.ComandoLogo();
        break;
    case tpLF:
        r = d.ComandoPuloLinhas(1);
        break;
    case tpCR:
        r = "\r";
        break;
    case tpAlinhadoEsquerda:
        r = d.Cmd.AlinhadoEsquerda;
        FAlinhamento = alEsquerda;
        break;
    case tpAlinhadoDireita:
        r = d.Cmd.AlinhadoDireita;
        FAlinhamento = alDireita;
        break;
    case tpAlinhadoCentro:
        r = d.Cmd.AlinhadoCentro;
        FAlinhamento = alCentro;
        break;
    default:
        break;
    }
    if (Logando())
        GravarLog("TraduzirTag(" + ATag + ") -> " + r, true, true);
    return r;
}

QByteArray TFscPosPrinter::TraduzirTagBloco(const QByteArray& ATag, const QByteArray& ConteudoBloco)
{
    QByteArray r = FPosPrinterClass->TraduzirTagBloco(ATag, ConteudoBloco);
    // An unchanged result means the dialect left the tag alone, so the common handling applies. A
    // dialect that returns anything else has the last word.
    if (r == ConteudoBloco) {
        const int colunas = qMax(0, Colunas());
        // Content wider than the line is cut, which also keeps falta from going below zero.
        const QByteArray conteudo = ConteudoBloco.left(colunas);
        const int falta = colunas - int(conteudo.size());
        if (ATag == "<ae>") {
            r = conteudo + QByteArray(falta, ' ');
        } else if (ATag == "<ad>") {
            r = QByteArray(falta, ' ') + conteudo;
        } else if (ATag == "<ce>") {
            // An odd remainder puts the extra blank on the right: 5 characters in 48 columns leave
            // 43, split into 21 before and 22 after.
            const int antes = falta / 2;
            r = QByteArray(antes, ' ') + conteudo + QByteArray(falta - antes, ' ');
        } else if (ATag == "<abre_gaveta>") {
            // Content that is not a number opens drawer 1.
            r = FPosPrinterClass->ComandoGaveta(LerNumero(ConteudoBloco, 1));
        } else if (ATag == "<qrcode_tipo>") {
            // The setting tags share one pattern: unreadable content keeps the current value, and
            // r is cleared so that the value is not printed. The change stays in the printer
            // object after this print, so it also applies to later ones.
            FConfigQRCode.SetTipo(LerNumero(ConteudoBloco, FConfigQRCode.Tipo()));
            r.clear();
        } else if (ATag == "<qrcode_largura>") {
            FConfigQRCode.SetLarguraModulo(LerNumero(ConteudoBloco, FConfigQRCode.LarguraModulo()));
            r.clear();
        } else if (ATag == "<qrcode_error>") {
            FConfigQRCode.SetErrorLevel(LerNumero(ConteudoBloco, FConfigQRCode.ErrorLevel()));
            r.clear();
        } else if (ATag == "<qrcode>") {
            // Must be tested before the barcode list, which contains <qrcode> too and would send
            // it to ComandoCodBarras.
            r = FPosPrinterClass->ComandoQrCode(ConteudoBloco);
        } else if (ATag == "<barra_mostrar>") {
            FConfigBarras.MostrarCodigo = LerBooleano(ConteudoBloco, FConfigBarras.MostrarCodigo);
            r.clear();
        } else if (ATag == "<barra_largura>") {
            FConfigBarras.LarguraLinha = LerNumero(ConteudoBloco, FConfigBarras.LarguraLinha);
            r.clear();
        } else if (ATag == "<barra_altura>") {
            FConfigBarras.Altura = LerNumero(ConteudoBloco, FConfigBarras.Altura);
            r.clear();
        } else if (ATag == "<logo_imprimir>") {
            // The tag says whether to print and the field whether to ignore, hence the two
            // negations: "0" sets IgnorarLogo to true, and unreadable text leaves it as it was.
            FConfigLogo.IgnorarLogo = !LerBooleano(ConteudoBloco, !FConfigLogo.IgnorarLogo);
            r.clear();
        } else if (ATag == "<logo_kc1>") {
            // The cast keeps the low eight bits, so 48 stays 48 while 256 becomes 0. The other
            // logo settings are stored the same way.
            FConfigLogo.KeyCode1 = quint8(LerNumero(ConteudoBloco, FConfigLogo.KeyCode1));
            r.clear();
        } else if (ATag == "<logo_kc2>") {
            FConfigLogo.KeyCode2 = quint8(LerNumero(ConteudoBloco, FConfigLogo.KeyCode2));
            r.clear();
        } else if (ATag == "<logo_fatorx>") {
            FConfigLogo.FatorX = quint8(LerNumero(ConteudoBloco, FConfigLogo.FatorX));
            r.clear();
        } else if (ATag == "<logo_fatory>") {
            FConfigLogo.FatorY = quint8(LerNumero(ConteudoBloco, FConfigLogo.FatorY));
            r.clear();
        } else if (kTagsCodBarras.contains(ATag)) {
            // The code is cleaned before the dialect sees it: <inter> with "12-3" arrives as
            // "0123". Barcode settings must come earlier in the text to affect it.
            r = FPosPrinterClass->ComandoCodBarras(ATag, LimparCodBarras(ATag, ConteudoBloco));
        }
    }
    if (Logando())
        GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + r, true, true);
    return r;
}
