// The printer tag language: the scanner, the registry, and every tag in each printer family.

#include "PrintingSupport.h"
#include "printing/FscEscPos.h"
#include "printing/FscPosPrinter.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// Checks, byte by byte, what the printer's tag processor emits for tagged text, for the plain text
// model and five printer command families. The first group of tests runs tables of input and
// expected bytes, with a new printer for each row. The later tests mostly keep one printer through
// several calls, because font, alignment and settings live in the printer and carry over from one
// decode to the next. In those tests the order of the statements is part of the check. The last
// test works on a tag object and a processor without a printer.
std::unique_ptr<TFscPosPrinter> Impressora(TFscPosPrinterModelo Modelo)
{
    auto p = std::make_unique<TFscPosPrinter>();
    p->SetModelo(Modelo);
    return p;
}

// Goes through the processor that belongs to the printer, so setting tags and font tags change p
// as a side effect. That is why p is a non-const reference, and why some tests call this and
// ignore the result.
QByteArray Decodificar(TFscPosPrinter& p, const QByteArray& Texto)
{
    return p.TagProcessor().DecodificarTagsFormatacao(Texto);
}

// One table row. A row that needs a setting must carry the setting tag in its own text, ahead of
// the tag that uses it, since nothing survives to the next row.
struct Caso {
    const char* texto;
    const char* esperado; // hex, with text in single quotes
};

// Each case on a fresh printer with the default settings (48 columns, code page 850,
// drawer times 50/200, logo key codes 32/32, QR type 2 width 4 error 0).
void Verificar(TFscPosPrinterModelo Modelo, std::initializer_list<Caso> Casos)
{
    // Building the printer inside the loop keeps a bold or a QR width set by one row out of the
    // next. With one shared printer the results would depend on the order of the rows.
    for (const Caso& c : Casos) {
        auto p = Impressora(Modelo);
        // Both sides are turned into spaced hex so that a failure shows readable bytes instead of
        // raw control characters. The model name and the input are appended because many rows
        // share this single assertion.
        EXPECT_EQ(Decodificar(*p, c.texto).toHex(' ').toStdString(), H(c.esperado).toHex(' ').toStdString())
            << ModeloToStr(Modelo).toStdString() << ": " << c.texto;
    }
}
} // namespace

// ---------------------------------------------------------------- every tag, per family

TEST(FscTagsEpson, EveryTagBecomesTheEpsonCommands)
{
    // Counts cover what follows them: code128 ABC gives 05 for the selector 7B 42 plus three
    // letters. Code128c pads 12345 to 012345 and packs the pairs 01, 23 and 45 as 01 17 2D, again
    // five bytes with its selector. Text that brings its own selector, as in {Cxy, gets no second
    // one. In the QR data command the count is the data plus three, so ABC gives 06 00. Bar width
    // 9 is held to 4 and height 300 to 255. The std and code11 blocks have no command here and
    // leave just their digits.
    Verificar(ppEscPosEpson,
        {
            { "</zera>", "1B 40 1B 32 1B 74 02" },
            { "</ae>", "1B 61 00" },
            { "</ce>", "1B 61 01" },
            { "</ad>", "1B 61 02" },
            { "<e>", "1D 21 10" },
            { "</e>", "1D 21 00" },
            { "<n>", "1B 45 01" },
            { "</n>", "1B 45 00" },
            { "<s>", "1B 2D 01" },
            { "</s>", "1B 2D 00" },
            { "<c>", "1B 4D 01" },
            { "</c>", "1B 4D 00" },
            { "<i>x</i>", "'x'" },
            { "<in>", "1D 42 01" },
            { "</in>", "1D 42 00" },
            { "</fa>", "1B 4D 00" },
            { "</fb>", "1B 4D 01" },
            { "</fn>", "1B 21 00" },
            { "</corte_total>", "1D 56 00" },
            { "</corte_parcial>", "1D 56 01" },
            { "</abre_gaveta>", "1B 70 00 32 C8" },
            { "<abre_gaveta>2</abre_gaveta>", "1B 70 01 32 C8" },
            { "<abre_gaveta>x</abre_gaveta>", "1B 70 00 32 C8" },
            { "</beep>", "1B 28 41 04 00 30 37 03 0A" },
            { "</logo>", "1D 28 4C 06 00 30 45 20 20 01 01" },
            { "<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1><logo_fatory>2</logo_fatory></logo>", "1C 70 01 02" },
            { "<logo_kc2>0</logo_kc2><logo_kc1>7</logo_kc1><logo_fatorx>3</logo_fatorx></logo>", "1C 70 07 01" },
            { "<logo_imprimir>0</logo_imprimir></logo>", "" },
            { "</lf>", "20 0A" },
            { "</cr>", "0D" },
            { "</pular_linhas>", "" },
            { "<ean8>1234567</ean8>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 44 07 '1234567'" },
            { "<ean13>4567</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '000000004567'" },
            { "<ean13>78912345678901</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '789123456789'" },
            { "<code39>ab-1 $%*+./?</code39>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 45 09 '-1 $%*+./'" },
            { "<code128>ABC</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 42 'ABC'" },
            { "<code128a>AB</code128a>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 41 'AB'" },
            { "<code128b>ab</code128b>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 42 'ab'" },
            { "<code128c>12345</code128c>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 43 01 17 2D" },
            { "<code128>{Cxy</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 '{Cxy'" },
            { "<inter>12345</inter>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 46 06 '012345'" },
            { "<upca>123</upca>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 41 0B '00000000123'" },
            { "<upce>12a3456</upce>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 42 06 '123456'" },
            { "<codabar>A12-3zD</codabar>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 47 06 'A12-3D'" },
            { "<code93>AB</code93>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 48 02 'AB'" },
            { "<msi>12</msi>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 52 02 '12'" },
            { "<std>1x2</std>", "'12'" },
            { "<code11>1x2</code11>", "'12'" },
            { "<barra_largura>3</barra_largura><barra_altura>100</barra_altura>"
              "<barra_mostrar>1</barra_mostrar><ean8>1</ean8>",
                "1D 77 03 1D 68 64 1D 48 02 1D 6B 44 07 '0000001'" },
            { "<barra_largura>9</barra_largura><barra_altura>300</barra_altura>"
              "<barra_mostrar>true</barra_mostrar><ean8>1</ean8>",
                "1D 77 04 1D 68 FF 1D 48 02 1D 6B 44 07 '0000001'" },
            { "<qrcode>ABC</qrcode>",
                "1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 30"
                "  1D 28 6B 06 00 31 50 30 'ABC'  1D 28 6B 03 00 31 51 30" },
            { "<qrcode_tipo>1</qrcode_tipo><qrcode_error>3</qrcode_error><qrcode_largura>6</qrcode_largura>"
              "<qrcode>A</qrcode>",
                "1D 28 6B 04 00 31 41 31 00  1D 28 6B 03 00 31 43 06  1D 28 6B 03 00 31 45 33"
                "  1D 28 6B 04 00 31 50 30 'A'  1D 28 6B 03 00 31 51 30" },
        });
}

// The barcode header matches the Epson one, but code128 data goes out without a selector, so ABC
// has count 03 and code128c keeps 12345 as five plain characters.
TEST(FscTagsBematech, EveryTagBecomesTheBematechCommands)
{
    // In the logo rows key codes hold digit characters: 48 and 55 are 0 and 7, giving logo 07,
    // while a second code of 0 leaves the first alone, so 53 gives 05. Both factors at 2 give a
    // final 03. The QR command carries twice the module width: the default 4 becomes 08, and 40 is
    // first held to 16 and becomes 20 hex. Its last two bytes before the data are the length, low
    // byte first.
    Verificar(ppEscBematech,
        {
            { "</zera>", "1B 40 1D F9 20 00 1B 32 1B 74 02" },
            { "</ae></ce></ad>", "1B 61 00 1B 61 01 1B 61 02" },
            { "<e>", "1B 57 01" },
            { "</e>", "1B 57 00" },
            { "<n>", "1B 45" },
            { "</n>", "1B 46" },
            { "<s></s>", "1B 2D 01 1B 2D 00" },
            { "<c>", "1B 0F" },
            { "</c>", "1B 48" },
            { "<i>", "1B 34" },
            { "</i>", "1B 35" },
            { "<in>x</in>", "'x'" },
            { "</fa>", "1B 48" },
            { "</fb>", "1B 0F" },
            { "</fn>", "1B 21 00 1B 48 1B 35" },
            { "</corte_total>", "1B 77" },
            { "</corte_parcial>", "1B 6D" },
            { "</abre_gaveta>", "1B 76 C8" },
            { "<abre_gaveta>2</abre_gaveta>", "1B 80 C8" },
            { "</beep>", "1B 28 41 04 00 30 37 03 0A" },
            { "</logo>", "1C 70 01 00" },
            { "<logo_kc1>48</logo_kc1><logo_kc2>55</logo_kc2><logo_fatorx>2</logo_fatorx><logo_fatory>2</logo_fatory>"
              "</logo>",
                "1C 70 07 03" },
            { "<logo_kc2>0</logo_kc2><logo_kc1>53</logo_kc1></logo>", "1C 70 05 00" },
            { "<ean8>1234567</ean8>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 44 07 '1234567'" },
            { "<ean13>4567</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '000000004567'" },
            { "<code39>AB</code39>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 45 02 'AB'" },
            { "<code128>ABC</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 'ABC'" },
            { "<code128a>AB</code128a>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 'AB'" },
            { "<code128c>12345</code128c>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 '12345'" },
            { "<inter>123</inter>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 46 04 '0123'" },
            { "<upca>12345678901</upca>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 41 0B '12345678901'" },
            { "<qrcode>ABC</qrcode>", "1D 6B 51 00 08 00 01 03 00 'ABC'" },
            { "<qrcode_error>2</qrcode_error><qrcode_largura>40</qrcode_largura><qrcode>A</qrcode>",
                "1D 6B 51 02 20 00 01 01 00 'A'" },
        });
}

TEST(FscTagsElgin, ElginIsBematechWithItsOwnQrCode)
{
    // These rows repeat a sample of the Bematech bytes, so a change to the shared commands shows
    // up in both tests. The QR rows differ: the type is the last byte of the first command, error
    // levels 0 to 3 become the letters L, M, Q and H, and the data ends with a zero byte instead
    // of carrying a length.
    Verificar(ppEscElgin,
        {
            { "</zera>", "1B 40 1D F9 20 00 1B 32 1B 74 02" },
            { "<e><n><c>", "1B 57 01 1B 45 1B 0F" },
            { "</fn>", "1B 21 00 1B 48 1B 35" },
            { "</corte_total></corte_parcial>", "1B 77 1B 6D" },
            { "</abre_gaveta>", "1B 76 C8" },
            { "<code128>ABC</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 'ABC'" },
            { "<qrcode>ABC</qrcode>", "1D 6F 00 04 00 02  1D 6B 0B 'L' 'A,' 'ABC' 00" },
            { "<qrcode_tipo>1</qrcode_tipo><qrcode_error>1</qrcode_error><qrcode>A</qrcode>",
                "1D 6F 00 04 00 01  1D 6B 0B 'M' 'A,' 'A' 00" },
            { "<qrcode_error>2</qrcode_error><qrcode>A</qrcode>", "1D 6F 00 04 00 02  1D 6B 0B 'Q' 'A,' 'A' 00" },
            { "<qrcode_error>3</qrcode_error><qrcode>A</qrcode>", "1D 6F 00 04 00 02  1D 6B 0B 'H' 'A,' 'A' 00" },
        });
}

// Bold, expanded, condensed and underline share one mode byte, so changing one of them means
// sending the whole byte again, built from the current font state.
TEST(FscTagsDiebold, DieboldComposesOnePrintModeCommand)
{
    // The bits are 01 condensed, 08 bold, 20 expanded and 80 underline. Opening n, c, s and e in
    // turn gives 08, 09, 89 and A9, and closing n while e is open leaves 20. Inverted and italic
    // have their own commands, and they are sent again after a new mode byte, as the row with in,
    // i and n expects. The logo number is read from two digit characters and held to 9, so 49 and
    // 50, meaning 12, give 09.
    Verificar(ppEscDiebold,
        {
            { "</zera>", "1B 40 1B 32 1B 74 02" },
            { "</ae></ce></ad>", "1B 61 00 1B 61 01 1B 61 02" },
            { "<e>", "1B 21 20" },
            { "</e>", "1B 21 00" },
            { "<n>", "1B 21 08" },
            { "<c>", "1B 21 01" },
            { "<s>", "1B 21 80" },
            { "<n><e></n>", "1B 21 08  1B 21 28  1B 21 20" },
            { "<in><i><n>", "1D 42 01  1B 34  1B 21 08 1D 42 01 1B 34" },
            { "<n><c><s><e></in>", "1B 21 08  1B 21 09  1B 21 89  1B 21 A9  1D 42 00" },
            { "</i>", "1B 35" },
            { "</fa></fb>", "1B 4D 00 1B 4D 01" },
            { "</fn>", "1B 21 00" },
            { "</corte_total></corte_parcial>", "1D 56 00 1D 56 01" },
            { "</abre_gaveta>", "1B 70 00 32 C8" },
            { "</beep>", "1B 28 41 04 00 30 37 03 0A" },
            { "</logo>", "1D 30 39 00" },
            { "<logo_kc1>48</logo_kc1><logo_kc2>52</logo_kc2></logo>", "1D 30 39 04" },
            { "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2></logo>", "1D 30 39 09" },
            { "<ean13>4567</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '000000004567'" },
            { "<code128>ABC</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 'ABC'" },
            { "<code128b>AB</code128b>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 'AB'" },
            { "<qrcode>ABC</qrcode>",
                "1D 28 6B 03 00 31 42 30  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 30"
                "  1D 28 6B 06 00 31 50 30 'ABC'  1D 28 6B 03 00 31 51 30" },
            { "</ce><qrcode_error>1</qrcode_error><qrcode>A</qrcode>",
                "1B 61 01  1D 28 6B 03 00 31 42 31  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 31"
                "  1D 28 6B 04 00 31 50 30 'A'  1D 28 6B 03 00 31 51 30" },
        });
}

TEST(FscTagsDaruma, EveryTagBecomesTheDarumaCommands)
{
    // Barcode commands carry a type, the width, the height and a flag for the printed text, then
    // the data and a closing zero. Width is held between 2 and 5 and height between 50 and 200, so
    // 10 becomes 32 hex and 250 becomes C8. Both cuts share one command, and the drawer command
    // ignores the drawer number. QR module width is held between 3 and 7. Error level 0 is sent as
    // a zero byte, and levels 1 to 3 as M, Q and H.
    Verificar(ppEscDaruma,
        {
            { "</zera>", "1B 40 1B 32" },
            { "</ae>", "1B 6A 00" },
            { "</ce>", "1B 6A 01" },
            { "</ad>", "1B 6A 02" },
            { "<e></e>", "1B 57 01 1B 57 00" },
            { "<n></n>", "1B 45 1B 46" },
            { "<s></s>", "1B 2D 01 1B 2D 00" },
            { "<c></c>", "1B 0F 12" },
            { "<i></i>", "1B 34 01 1B 34 00" },
            { "<in>x</in>", "'x'" },
            { "</fa></fb>", "14 1B 0F" },
            { "</fn>", "1B 21 00 12" },
            { "</corte_total></corte_parcial>", "1B 6D 1B 6D" },
            { "</abre_gaveta><abre_gaveta>2</abre_gaveta>", "1B 70 1B 70" },
            { "</beep>", "07" },
            { "</logo>", "16 08 16 09" },
            { "<ean13>4567</ean13>", "1B 62 01 02 32 00 '000000004567' 00" },
            { "<barra_altura>10</barra_altura><barra_largura>9</barra_largura><ean13>1</ean13>",
                "1B 62 01 05 32 00 '000000000001' 00" },
            { "<barra_altura>250</barra_altura><barra_largura>1</barra_largura><barra_mostrar>1</barra_mostrar>"
              "<ean8>1</ean8>",
                "1B 62 02 02 C8 01 '0000001' 00" },
            { "<std>12</std>", "1B 62 03 02 32 00 '12' 00" },
            { "<inter>12345</inter>", "1B 62 04 02 32 00 '012345' 00" },
            { "<code128>ABC</code128>", "1B 62 05 02 32 00 'ABC' 00" },
            { "<code128c>1234</code128c>", "1B 62 05 02 32 00 '1234' 00" },
            { "<code39>AB</code39>", "1B 62 06 02 32 00 'AB' 00" },
            { "<code93>AB</code93>", "1B 62 07 02 32 00 'AB' 00" },
            { "<upca>1</upca>", "1B 62 08 02 32 00 '00000000001' 00" },
            { "<codabar>A1B</codabar>", "1B 62 09 02 32 00 'A1B' 00" },
            { "<msi>12</msi>", "1B 62 0A 02 32 00 '12' 00" },
            { "<code11>12</code11>", "1B 62 0B 02 32 00 '12' 00" },
            { "<upce>12</upce>", "'12'" },
            { "<qrcode>ABC</qrcode>", "1B 81 05 00 04 00 'ABC'" },
            { "<qrcode_error>1</qrcode_error><qrcode>A</qrcode>", "1B 81 03 00 04 'M' 'A'" },
            { "<qrcode_error>2</qrcode_error><qrcode_largura>1</qrcode_largura><qrcode>A</qrcode>",
                "1B 81 03 00 03 'Q' 'A'" },
            { "<qrcode_error>3</qrcode_error><qrcode_largura>16</qrcode_largura><qrcode>A</qrcode>",
                "1B 81 03 00 07 'H' 'A'" },
        });
}

TEST(FscTagsTexto, ThePlainTextModelDropsEveryCommand)
{
    // Barcode content is still cleaned and padded without a command to carry it, so 4567 prints as
    // twelve digits. QR content is dropped altogether, while line feeds and carriage returns still
    // go out.
    Verificar(ppTexto,
        {
            { "</zera><n>A</n><e>B</e></ce></corte_total></abre_gaveta></beep></logo>", "'AB'" },
            { "<ean13>4567</ean13>", "'000000004567'" },
            { "<qrcode>x</qrcode>", "" },
            { "</lf></cr>", "20 0A 0D" },
        });
}

// The short codes in the tables leave the high count byte at zero, so a swapped or truncated count
// needs a longer code to show up.
TEST(FscTagsDaruma, LongQrCodesCarryATwoByteCount)
{
    auto p = Impressora(ppEscDaruma);
    const QByteArray dados(300, 'x');
    // Daruma counts two bytes besides the data: 300 + 2 is 302, or 012E hex, sent low byte first
    // as 2E 01.
    EXPECT_EQ(Decodificar(*p, "<qrcode>" + dados + "</qrcode>"), H("1B 81 2E 01 04 00") + dados);
    // Epson counts three extra bytes, so 303 is sent as 2F 01. The offset 25 skips the type, size
    // and error commands, which take 9, 8 and 8 bytes. Changing any of those lengths moves the
    // slice.
    auto e = Impressora(ppEscPosEpson);
    EXPECT_EQ(Decodificar(*e, "<qrcode>" + dados + "</qrcode>").mid(25, 8), H("1D 28 6B 2F 01 31 50 30"));
}

TEST(FscTagsDialetos, LineSpacingAndCodePageFormTheInitialisation)
{
    struct CasoIni {
        TFscPosPrinterModelo modelo;
        TFscPosPaginaCodigo pagina;
        quint8 espaco;
        const char* esperado;
    };
    // Spacing 0 selects the default spacing command 1B 32, and another value goes out as 1B 33
    // with the value, so 30 becomes 1E. A page the family has no number for adds no bytes, as with
    // pc852 on Bematech. The same page can have different numbers: pc860 is 03 on Epson and 04 on
    // Bematech.
    const CasoIni casos[] = {
        { ppEscPosEpson, pc437, 0, "1B 32 1B 74 00" },
        { ppEscPosEpson, pc850, 30, "1B 33 1E 1B 74 02" },
        { ppEscPosEpson, pc852, 0, "1B 32 1B 74 12" },
        { ppEscPosEpson, pc860, 0, "1B 32 1B 74 03" },
        { ppEscPosEpson, pc1252, 0, "1B 32 1B 74 10" },
        { ppEscPosEpson, pcUTF8, 0, "1B 32" },
        { ppEscPosEpson, pcNone, 0, "1B 32" },
        { ppEscDiebold, pc860, 2, "1B 33 02 1B 74 03" },
        { ppEscBematech, pc437, 0, "1D F9 20 00 1B 32 1B 74 03" },
        { ppEscBematech, pc850, 0, "1D F9 20 00 1B 32 1B 74 02" },
        { ppEscBematech, pc852, 0, "1D F9 20 00 1B 32" },
        { ppEscBematech, pc860, 0, "1D F9 20 00 1B 32 1B 74 04" },
        { ppEscBematech, pcUTF8, 0, "1D F9 20 00 1B 32 1B 74 08" },
        { ppEscBematech, pc1252, 0, "1D F9 20 00 1B 32" },
        { ppEscElgin, pc860, 5, "1D F9 20 00 1B 33 05 1B 74 04" },
        { ppEscDaruma, pc850, 0, "1B 32" },
        { ppEscDaruma, pc437, 9, "1B 33 09" },
        { ppTexto, pc850, 9, "" },
    };
    for (const CasoIni& c : casos) {
        auto p = Impressora(c.modelo);
        p->SetPaginaDeCodigo(c.pagina);
        p->SetEspacoEntreLinhas(c.espaco);
        // Asks the printer class directly, so the reset 1B 40 that the zera tag puts in front in
        // the tables above is not part of the expected bytes.
        EXPECT_EQ(p->PosPrinterClass()->ComandoInicializa().toHex(' '), H(c.esperado).toHex(' '))
            << ModeloToStr(c.modelo).toStdString() << " " << int(c.pagina);
    }
}

TEST(FscTagsDialetos, EachFamilyListsTheBarcodesItCannotPrint)
{
    // The lists are compared element by element, so their order counts too. Being listed does not
    // stop a tag from being encoded: the Epson table expects a command for msi.
    EXPECT_EQ(Impressora(ppEscPosEpson)->TagsNaoSuportadas(), QStringList { "<msi>" });
    // The extra parentheses around the list below are required. The preprocessor does not treat
    // braces as grouping, so the comma between the two names would otherwise split the macro
    // argument.
    for (TFscPosPrinterModelo m : { ppEscBematech, ppEscElgin, ppEscDiebold })
        EXPECT_EQ(Impressora(m)->TagsNaoSuportadas(), (QStringList { "<msi>", "<code128c>" }));
    EXPECT_EQ(Impressora(ppEscDaruma)->TagsNaoSuportadas(), QStringList { "<code128c>" });
    EXPECT_TRUE(Impressora(ppTexto)->TagsNaoSuportadas().isEmpty());
}

TEST(FscTagsDialetos, DrawerPulsesFollowTheDrawerSettings)
{
    // Drawer 3 is sent as 01, the same selector as drawer 2. The times go out unchanged here, 10
    // as 0A and 20 as 14.
    auto e = Impressora(ppEscPosEpson);
    e->ConfigGaveta().TempoON = 10;
    e->ConfigGaveta().TempoOFF = 20;
    EXPECT_EQ(Decodificar(*e, "<abre_gaveta>3</abre_gaveta>"), H("1B 70 01 0A 14"));
    // Bematech has room for one time, and the larger of the two is sent: 250 out of 250 and 20
    // gives FA here, and the defaults 50 and 200 gave C8 in the table.
    auto b = Impressora(ppEscBematech);
    b->ConfigGaveta().TempoON = 250;
    b->ConfigGaveta().TempoOFF = 20;
    EXPECT_EQ(Decodificar(*b, "</abre_gaveta>"), H("1B 76 FA"));
}

TEST(FscTagsDialetos, ModelNamesAndColumnRatios)
{
    const std::pair<TFscPosPrinterModelo, const char*> nomes[]
        = { { ppTexto, "Texto" }, { ppEscPosEpson, "EscPosEpson" }, { ppEscBematech, "EscBematech" },
              { ppEscDaruma, "EscDaruma" }, { ppEscElgin, "EscElgin" }, { ppEscDiebold, "EscDiebold" } };
    // The widths follow from the default 48 columns. Expanded halves them to 24 and condensed
    // stretches them to 64, four thirds as many, except on Daruma, where the result is 57.
    for (const auto& [modelo, nome] : nomes) {
        auto p = Impressora(modelo);
        EXPECT_EQ(p->PosPrinterClass()->ModeloStr, QLatin1String(nome));
        EXPECT_EQ(p->ColunasFonteCondensada(), modelo == ppEscDaruma ? 57 : 64);
        EXPECT_EQ(p->ColunasFonteExpandida(), 24);
    }
}

// ---------------------------------------------------------------- the scanner and the registry

TEST(FscTagsLinguagem, TagNamesIgnoreLetterCase)
{
    auto p = Impressora(ppEscPosEpson);
    EXPECT_EQ(Decodificar(*p, "<N>x</N>"), H("1B 45 01 'x' 1B 45 00"));
    // The closing tag is matched without regard to case as well, otherwise the block would count
    // as unclosed and lose its padding. Two characters in 48 columns leave 46 blanks, 23 on each
    // side.
    EXPECT_EQ(Decodificar(*p, "<CE>ab</ce>"), QByteArray(23, ' ') + "ab" + QByteArray(23, ' '));
    EXPECT_EQ(Decodificar(*p, "<Code128>A</CODE128>"), H("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 42 41"));
}

TEST(FscTagsLinguagem, UnknownTagsAndStrayBracketsStayAsText)
{
    auto p = Impressora(ppEscPosEpson);
    // Two different reasons for staying text: b is not a registered tag, and the later bracket has
    // no closing bracket after it.
    EXPECT_EQ(Decodificar(*p, "<b>x</b> 2 < 3"), QByteArray("<b>x</b> 2 < 3"));
    // A lone "<" before a tag belongs to the text.
    EXPECT_EQ(Decodificar(*p, "a < b <n>c"), H("'a < b ' 1B 45 01 'c'"));
    // Here the name is a known one, but the input ends before the bracket closes, so the bytes are
    // returned as they came.
    EXPECT_EQ(Decodificar(*p, "x <n"), QByteArray("x <n"));
    // A closing tag without its opening tag is not a tag of its own.
    EXPECT_EQ(Decodificar(*p, "a</ean13>b</qrcode>"), QByteArray("a</ean13>b</qrcode>"));
}

TEST(FscTagsLinguagem, ABlockWithoutItsClosingTagLosesTheOpeningTag)
{
    auto p = Impressora(ppEscPosEpson);
    // Decoding resumes right after the dropped opening tag, without padding or alignment.
    EXPECT_EQ(Decodificar(*p, "<ce>TOTAL"), QByteArray("TOTAL"));
    // The remainder is scanned as ordinary text, so the n tag inside it still switches bold on and
    // no QR command is sent.
    EXPECT_EQ(Decodificar(*p, "<qrcode>abc<n>"), H("'abc' 1B 45 01"));
}

TEST(FscTagsLinguagem, ReplacedOutputIsNeverScannedAgain)
{
    auto p = Impressora(ppEscPosEpson);
    // The code's text holds tag-like bytes; they print as they are.
    EXPECT_EQ(Decodificar(*p, "<ignorar_tags><n></ignorar_tags><e>"), H("'<n>' 1D 21 10"));
    // Barcode content is decoded before it is encoded, unlike the literal block above. The n tag
    // therefore reaches the barcode as the three bytes 1B 45 01, and with the two selector bytes
    // the count is 05.
    EXPECT_EQ(Decodificar(*p, "<code128><n></code128>"), H("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 42 1B 45 01"));
}

TEST(FscTagsLinguagem, IgnorarTagsBlockPrintsItsContentLiterally)
{
    auto p = Impressora(ppEscPosEpson);
    EXPECT_EQ(Decodificar(*p, "<ignorar_tags><n>x</n></ignorar_tags>"), QByteArray("<n>x</n>"));
    // The output alone would not show whether the n tag had been run. The font state must be
    // untouched too, or later text would be laid out for the wrong font.
    EXPECT_TRUE(p->FonteStatus() == TFscPosFonte { ftNormal });
}

TEST(FscTagsLinguagem, AlignmentBlocksFillAndCutToTheColumns)
{
    auto p = Impressora(ppEscPosEpson);
    // Ten columns keep the expected strings short. The bar after most blocks marks where the
    // padding ends. Centring three characters leaves seven blanks, three before and four after.
    // Text that is too long keeps its first ten characters, even when aligned right.
    p->SetColunasFonteNormal(10);
    EXPECT_EQ(Decodificar(*p, "<ae>abc</ae>|"), QByteArray("abc       |"));
    EXPECT_EQ(Decodificar(*p, "<ad>abc</ad>|"), QByteArray("       abc|"));
    EXPECT_EQ(Decodificar(*p, "<ce>abc</ce>|"), QByteArray("   abc    |"));
    EXPECT_EQ(Decodificar(*p, "<ce>abcdefghijkl</ce>|"), QByteArray("abcdefghij|"));
    EXPECT_EQ(Decodificar(*p, "<ad>abcdefghijkl</ad>"), QByteArray("abcdefghij"));
    // In the expanded font a line holds half as many characters.
    EXPECT_EQ(Decodificar(*p, "<e><ae>ab</ae></e>"), H("1D 21 10 'ab   ' 1D 21 00"));
}

// The inner tags are decoded before the block is padded, so the width is measured on the resulting
// bytes, and 48 minus 11 leaves 37 blanks. The odd one goes to the right.
TEST(FscTagsLinguagem, CentringCountsTheCommandBytesOfTheContent)
{
    auto p = Impressora(ppEscPosEpson);
    // 1B 45 01 TOTAL 1B 45 00 is 11 bytes: 18 blanks before, 19 after.
    EXPECT_EQ(Decodificar(*p, "<ce><n>TOTAL</n></ce>"),
        QByteArray(18, ' ') + H("1B 45 01 'TOTAL' 1B 45 00") + QByteArray(19, ' '));
}

TEST(FscTagsLinguagem, BarcodesAreCleanedBeforeTheyAreEncoded)
{
    auto p = Impressora(ppEscPosEpson);
    // The settings part is the same for each code here: width 2, height 50 and no printed text.
    // Each expectation adds the type, the count and the data.
    const QByteArray cab = H("1D 77 02 1D 68 32 1D 48 00 1D 6B");
    EXPECT_EQ(Decodificar(*p, "<ean13>4567</ean13>"), cab + H("43 0C '000000004567'"));
    EXPECT_EQ(Decodificar(*p, "<inter>12345</inter>"), cab + H("46 06 '012345'"));
    // Characters that are not allowed go first and padding comes after, so the hyphen is dropped
    // and 1234 is filled to seven digits.
    EXPECT_EQ(Decodificar(*p, "<ean8>12-34</ean8>"), cab + H("44 07 '0001234'"));
    // The literal is split because a hex escape takes as many hex digits as follow it, and the B
    // would be read as part of the escape. The byte E7 is removed as not allowed, which leaves a
    // count of 02.
    EXPECT_EQ(Decodificar(*p,
                  "<code93>A\xE7"
                  "B</code93>"),
        cab + H("48 02 'AB'"));
    // A count of one byte ends at 255, so the data must be cut to match it. A longer tail would be
    // taken by the printer as ordinary text or commands.
    const QByteArray longo(300, 'A');
    EXPECT_EQ(Decodificar(*p, "<code39>" + longo + "</code39>"), cab + H("45 FF") + QByteArray(255, 'A'));
    // The one-byte count also holds the code-set selector.
    EXPECT_EQ(Decodificar(*p, "<code128>" + longo + "</code128>"), cab + H("49 FF 7B 42") + QByteArray(253, 'A'));
}

TEST(FscTagsLinguagem, SettingTagsChangeThePrinterAndPrintNothing)
{
    auto p = Impressora(ppEscPosEpson);
    EXPECT_EQ(Decodificar(*p, "<qrcode_largura>40</qrcode_largura>"), QByteArray());
    // The width is held to its upper limit of 16 when it is set, so the reader of the setting sees
    // the limited value.
    EXPECT_EQ(p->ConfigQRCode().LarguraModulo(), 16);
    // Values outside the range move to the nearest limit: type 0 becomes 1 and error level 9
    // becomes 3.
    Decodificar(*p, "<qrcode_tipo>0</qrcode_tipo><qrcode_error>9</qrcode_error>");
    EXPECT_EQ(p->ConfigQRCode().Tipo(), 1);
    EXPECT_EQ(p->ConfigQRCode().ErrorLevel(), 3);
    // Text that is not a number has two outcomes: the error level keeps its earlier 3, while the
    // bar height becomes 0.
    Decodificar(*p, "<qrcode_error>x</qrcode_error><barra_altura>abc</barra_altura>");
    EXPECT_EQ(p->ConfigQRCode().ErrorLevel(), 3);
    EXPECT_EQ(p->ConfigBarras().Altura, 0);
    Decodificar(*p,
        "<barra_mostrar>True</barra_mostrar><logo_imprimir>FALSE</logo_imprimir>"
        "<logo_kc1>300</logo_kc1><logo_fatorx>258</logo_fatorx>");
    EXPECT_TRUE(p->ConfigBarras().MostrarCodigo);
    // The stored flag is the opposite of the tag's value: false for printing the logo sets the
    // flag that skips it.
    EXPECT_TRUE(p->ConfigLogo().IgnorarLogo);
    // Logo values wrap within one byte instead of stopping at a limit: 300 - 256 is 44, and 258 -
    // 256 is 2.
    EXPECT_EQ(p->ConfigLogo().KeyCode1, 44);
    EXPECT_EQ(p->ConfigLogo().FatorX, 2);
    // A word that is neither true nor false leaves the logo flag as it was, which can be seen
    // because the flag was set just before.
    Decodificar(*p, "<logo_imprimir>talvez</logo_imprimir><barra_mostrar>0</barra_mostrar>");
    EXPECT_TRUE(p->ConfigLogo().IgnorarLogo);
    EXPECT_FALSE(p->ConfigBarras().MostrarCodigo);
}

TEST(FscTagsLinguagem, IgnorarTagsDropsKnownTagsAndKeepsBlockContent)
{
    auto p = Impressora(ppEscPosEpson);
    p->SetIgnorarTags(true);
    // Blocks lose their effect along with their tags: b is not centred and 12 is not padded to
    // twelve digits. The unregistered b tag is plain text and stays.
    EXPECT_EQ(Decodificar(*p, "<n>a</n><ce>b</ce><ean13>12</ean13><b>c</b>"), QByteArray("ab12<b>c</b>"));
    // The first switch is turned off again so that the next result depends on translation alone,
    // which returns the input untouched, known tags included.
    p->SetIgnorarTags(false);
    p->SetTraduzirTags(false);
    EXPECT_EQ(Decodificar(*p, "<n>a</n><ce>b</ce>"), QByteArray("<n>a</n><ce>b</ce>"));
}

TEST(FscTagsLinguagem, RulesAndFeedsFollowTheFontAndSettings)
{
    auto p = Impressora(ppEscPosEpson);
    // Expanded is left on here and still holds in the next call, which is how the test gets both
    // fonts active at once.
    EXPECT_EQ(Decodificar(*p, "<e></linha_simples>"), H("1D 21 10") + QByteArray(24, '-'));
    EXPECT_EQ(Decodificar(*p, "<c></linha_dupla>"), H("1B 4D 01") + QByteArray(64, '='));
    EXPECT_EQ(p->Colunas(), 64); // condensed wins over expanded
    // Closing the fonts clears expanded and condensed together, so the rule is back to 48
    // characters.
    EXPECT_EQ(Decodificar(*p, "</fn></linha_simples>"), H("1B 21 00") + QByteArray(48, '-'));
    // Each feed is a blank and a line feed. Cut tags send these feeds ahead of the cut command, so
    // the last printed lines move on before the paper is cut.
    p->SetLinhasEntreCupons(2);
    EXPECT_EQ(Decodificar(*p, "</pular_linhas>"), H("20 0A 20 0A"));
    EXPECT_EQ(Decodificar(*p, "</corte_total>"), H("20 0A 20 0A 1D 56 00"));
    // Turning cutting off removes the cut command but keeps the feeds in front of it.
    p->SetCortaPapel(false);
    EXPECT_EQ(Decodificar(*p, "</corte_parcial>"), H("20 0A 20 0A"));
}

TEST(FscTagsLinguagem, FontStateAndAlignmentPersistAcrossCalls)
{
    auto p = Impressora(ppEscPosEpson);
    Decodificar(*p, "<n><c></fb><in></ce>");
    EXPECT_TRUE(p->FonteStatus() == (TFscPosFonte { ftNormal, ftNegrito, ftCondensado, ftFonteB, ftInvertido }));
    EXPECT_EQ(p->Alinhamento(), alCentro);
    // The fn tag clears bold, condensed and inverted but leaves font B and the alignment. A caller
    // who wants font A again needs the fa tag or a reset.
    Decodificar(*p, "</fn>");
    EXPECT_TRUE(p->FonteStatus() == (TFscPosFonte { ftNormal, ftFonteB }));
    EXPECT_EQ(p->Alinhamento(), alCentro);
    Decodificar(*p, "<e></fa></zera>");
    EXPECT_TRUE(p->FonteStatus() == TFscPosFonte { ftNormal });
    EXPECT_TRUE(p->Inicializada());
    Decodificar(*p, "</ad>");
    EXPECT_EQ(p->Alinhamento(), alDireita);
}

TEST(FscTagsLinguagem, RegistryListsEveryTagInOrder)
{
    auto p = Impressora(ppEscPosEpson);
    QStringList tags;
    p->RetornarTags(tags, false);
    // The total and the positions below pin the registration order. A tag inserted in the middle
    // shifts the later ones, and these numbers must move with it.
    ASSERT_EQ(tags.size(), 62);
    EXPECT_EQ(tags.first(), QStringLiteral("<e>"));
    EXPECT_EQ(tags.at(28), QStringLiteral("</cr>"));
    EXPECT_EQ(tags.at(29), QStringLiteral("<ad>"));
    // The same name is registered twice, here and at 52, so a name does not identify a single
    // position in the list.
    EXPECT_EQ(tags.at(47), QStringLiteral("<qrcode>"));
    EXPECT_EQ(tags.at(52), QStringLiteral("<qrcode>"));
    EXPECT_EQ(tags.last(), QStringLiteral("<ignorar_tags>"));
    // The list is replaced rather than extended, since its first entry is now the one with help
    // text. Block tags carry an additional marker between name and help.
    p->RetornarTags(tags, true);
    EXPECT_EQ(tags.first(), QStringLiteral("<e> - Liga Expandido"));
    EXPECT_EQ(tags.at(31), QStringLiteral("<ce> - Bloco - Texto Centralizado"));
    EXPECT_EQ(
        tags.at(34), QStringLiteral("<std> - Bloco - Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"));
    EXPECT_EQ(tags.at(52), QStringLiteral("<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\""));
}

TEST(FscTagsLinguagem, TagObjectsNormaliseTheirNames)
{
    TFscTag t;
    // Blanks around the name are trimmed, letters become lower case and missing brackets are
    // added: seven letters plus two brackets give the size 9. A name that already has brackets
    // does not get a second pair.
    t.SetNome("  NeGrito ");
    EXPECT_EQ(t.Nome(), QByteArray("<negrito>"));
    EXPECT_EQ(t.Tamanho(), 9);
    t.SetNome("<x>");
    EXPECT_EQ(t.Nome(), QByteArray("<x>"));
    TFscTagProcessor proc;
    // There are two names but one help text. The second tag gets an empty help instead of failing,
    // and sequence numbers start at 1, so index 1 has sequence 2.
    proc.AddTags({ "<a>", "<b>" }, { QStringLiteral("só a") }, false);
    EXPECT_EQ(proc.Tags()[1]->Ajuda, QString());
    EXPECT_EQ(proc.Tags()[1]->Sequencia, 2);
    EXPECT_EQ(proc.Tags().AcharTag("<A>"), proc.Tags()[0]);
    // The tag enters the list before it has a name. The lookup must go by the current name, so a
    // lookup table filled when the tag is added would miss it.
    TFscTag* nova = proc.Tags().New();
    nova->SetNome("depois");
    EXPECT_EQ(proc.Tags().AcharTag("<DEPOIS>"), nova);
    // Without handlers the tags vanish and blocks keep their content undecoded.
    proc.AddTags({ "<blk>" }, {}, true);
    // Both a and b are registered, so b would vanish outside the block. Its survival shows that
    // the content was not decoded.
    EXPECT_EQ(proc.DecodificarTagsFormatacao("x<a>y<blk><b></blk>"), QByteArray("xy<b>"));
}
