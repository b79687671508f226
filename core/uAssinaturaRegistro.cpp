/*
 * Computes a row's MD5 signature and compares it with the stored one. The constructor walks the
 * columns once and keeps the signed ones in column order; Md5Hex then joins their text forms for
 * the dataset's current row, with nothing between them, and hashes the result for Gera and
 * Confere. The buffers and each column's last text live in the object and are overwritten from row
 * to row. Column order and text forms are part of the signature: changing either would make
 * signatures already stored fail.
 */
#include "core/uAssinaturaRegistro.h"

#include "core/uLibrary.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"

#include <QCryptographicHash>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace {

// The signed text is ASCII: anything beyond it counts as one "?" per UTF-16 unit, as MD5Texto.
void AnexaAscii(QByteArray& destino, QStringView texto)
{
    // Grows destino once and writes in place behind what it already holds; "São" adds "S?o".
    const qsizetype inicio = destino.size();
    destino.resize(inicio + texto.size());
    char* p = destino.data() + inicio;
    for (QChar c : texto)
        *p++ = c.unicode() <= 127 ? char(c.unicode()) : '?';
}

// The text without the blanks around it, as TrimBrancos cuts them, and without a copy.
QStringView Aparado(QStringView texto)
{
    // The view points into the caller's text and must not outlive it. A text of blanks alone
    // leaves inicio equal to fim and gives an empty view.
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= 32)
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= 32)
        --fim;
    return texto.sliced(inicio, fim - inicio);
}

} // namespace

TAssinaturaRegistro::TAssinaturaRegistro(const TDataSet* DataSet, int ColunasDaJuncao)
    : FDataSet(DataSet)
{
    static const QLatin1String ignorados[]
        = { QLatin1String("MD5REGISTRO"), QLatin1String("COO_1"), QLatin1String("CCF_1") };
    // With 10 columns and 3 from the join, 0 to 6 are looked at; a negative count is taken as 0,
    // so the loop stays within the dataset.
    for (int i = 0; i < DataSet->FieldCount() - std::max(ColunasDaJuncao, 0); ++i) {
        const TField* f = DataSet->Fields(i);
        const QString nome = f->FieldName();
        if (nome.compare(ignorados[0], Qt::CaseInsensitive) == 0 && !FMD5)
            FMD5 = f;
        if (std::any_of(std::begin(ignorados), std::end(ignorados),
                [&nome](QLatin1String n) { return nome.compare(n, Qt::CaseInsensitive) == 0; }))
            continue;
        // The kinds the signature covers ("String", "Integer", "Float", "Currency",
        // "FMTBcdField", "Date", "Time", "DateTime", "SQLTimeStamp"); other kinds add nothing.
        switch (f->DataType()) {
        case TFieldType::ftString:
            Anexa(f, TTipo::Texto);
            break;
        case TFieldType::ftInteger:
            Anexa(f, TTipo::Inteiro);
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftFMTBcd:
            Anexa(f, TTipo::Numero);
            break;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            Anexa(f, TTipo::DataHora);
            break;
        default:
            break;
        }
    }
    FTexto.reserve(1024);
}

const QByteArray& TAssinaturaRegistro::Md5Hex()
{
    FTexto.clear();
    // Each value read where the dataset holds it: a month's file checks millions of them.
    const QVariant* valores = FDataSet->RecordValues();
    static const QVariant nenhum;
    // A row with text " AB ", integer 7 and a null number signs as "AB70"; a null text adds
    // nothing.
    for (TColuna& c : FColunas) {
        const TField* f = c.Campo;
        const QVariant& v = valores ? valores[f->Index()] : nenhum;
        const QMetaType tipo = v.metaType();
        switch (c.Tipo) {
        case TTipo::Texto:
            if (!v.isValid())
                break;
            // A value held as QString is trimmed in place; another type goes through the field's
            // conversion first.
            if (tipo == QMetaType::fromType<QString>())
                AnexaAscii(FTexto, Aparado(*static_cast<const QString*>(v.constData())));
            else
                AnexaAscii(FTexto, TrimBrancos(f->AsString()));
            break;
        case TTipo::Inteiro: {
            if (!v.isValid()) {
                FTexto += '0';
                break;
            }
            const int n = tipo == QMetaType::fromType<int>() ? *static_cast<const int*>(v.constData()) : f->AsInteger();
            // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of
            // room.
            char digitos[16];
            const auto fim = std::to_chars(std::begin(digitos), std::end(digitos), n).ptr;
            FTexto.append(digitos, fim - digitos);
            break;
        }
        case TTipo::Numero:
        case TTipo::DataHora: {
            if (c.Tipo == TTipo::Numero && !v.isValid()) {
                FTexto += '0';
                break;
            }
            double x = 0; // a null date is day zero
            if (v.isValid())
                x = tipo == QMetaType::fromType<double>() ? *static_cast<const double*>(v.constData())
                    : c.Tipo == TTipo::Numero             ? f->AsFloat()
                                                          : double(f->AsDateTime());
            // Bit for bit, so that -0 and NaN never take another value's text.
            if (!c.TemUltimo || std::memcmp(&x, &c.Ultimo, sizeof x) != 0) {
                // The text is formed only when the value changes. TemUltimo is needed since Ultimo
                // starts at 0: a first value of 0 would otherwise match it and add no text.
                c.UltimoTexto.clear();
                AnexaAscii(c.UltimoTexto, c.Tipo == TTipo::Numero ? FloatToStr(x) : DateTimeToStr(x));
                c.Ultimo = x;
                c.TemUltimo = true;
            }
            FTexto += c.UltimoTexto;
            break;
        }
        }
    }
    // FHash is kept from row to row; without the reset it would go on from the former row's text.
    FHash.reset();
    FHash.addData(FTexto);
    const QByteArrayView md5 = FHash.resultView();
    static const char kHex[] = "0123456789ABCDEF";
    // Two digits a byte, high half first: 16 bytes give 32 digits, and 0x3C gives "3C".
    FHex.resize(md5.size() * 2);
    char* p = FHex.data();
    for (const char b : md5) {
        *p++ = kHex[(uchar(b) >> 4) & 0xF];
        *p++ = kHex[uchar(b) & 0xF];
    }
    return FHex;
}

QString TAssinaturaRegistro::Gera()
{
    return QString::fromLatin1(Md5Hex());
}

bool TAssinaturaRegistro::Confere()
{
    if (!FMD5)
        return false;
    // The comparison respects case, so a stored signature in lower-case digits does not match.
    const QByteArray& calculada = Md5Hex();
    const QVariant* valores = FDataSet->RecordValues();
    const QVariant v = valores ? valores[FMD5->Index()] : QVariant();
    if (v.metaType() == QMetaType::fromType<QString>())
        return QStringView(*static_cast<const QString*>(v.constData())).trimmed() == QLatin1StringView(calculada);
    const QString armazenada = FMD5->AsString().trimmed();
    return armazenada == QLatin1StringView(calculada);
}
