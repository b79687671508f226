#include "core/uAssinaturaRegistro.h"

#include "core/uLibrary.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The signed text is ASCII: anything beyond it counts as one "?" per UTF-16 unit, as MD5Texto.
void AnexaAscii(QByteArray& destino, const QString& texto)
{
    const qsizetype inicio = destino.size();
    destino.resize(inicio + texto.size());
    char* p = destino.data() + inicio;
    for (QChar c : texto)
        *p++ = c.unicode() <= 127 ? char(c.unicode()) : '?';
}

} // namespace

TAssinaturaRegistro::TAssinaturaRegistro(const TDataSet* DataSet)
{
    static const QLatin1String ignorados[]
        = { QLatin1String("MD5REGISTRO"), QLatin1String("COO_1"), QLatin1String("CCF_1") };
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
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

QByteArray TAssinaturaRegistro::Md5Hex()
{
    FTexto.clear();
    for (TColuna& c : FColunas) {
        const TField* f = c.Campo;
        switch (c.Tipo) {
        case TTipo::Texto:
            if (!f->IsNull())
                AnexaAscii(FTexto, TrimBrancos(f->AsString()));
            break;
        case TTipo::Inteiro:
            if (f->IsNull())
                FTexto += '0';
            else
                FTexto += QByteArray::number(f->AsInteger());
            break;
        case TTipo::Numero: {
            if (f->IsNull()) {
                FTexto += '0';
                break;
            }
            const double v = f->AsFloat();
            // Bit for bit, so that -0 and NaN never take another value's text.
            if (!c.TemUltimo || std::memcmp(&v, &c.Ultimo, sizeof v) != 0) {
                c.UltimoTexto.clear();
                AnexaAscii(c.UltimoTexto, FloatToStr(v));
                c.Ultimo = v;
                c.TemUltimo = true;
            }
            FTexto += c.UltimoTexto;
            break;
        }
        case TTipo::DataHora:
            AnexaAscii(FTexto, DateTimeToStr(f->IsNull() ? TDateTime() : f->AsDateTime()));
            break;
        }
    }
    return QCryptographicHash::hash(FTexto, QCryptographicHash::Md5).toHex().toUpper();
}

QString TAssinaturaRegistro::Gera()
{
    return QString::fromLatin1(Md5Hex());
}

bool TAssinaturaRegistro::Confere()
{
    if (!FMD5)
        return false;
    const QString armazenada = FMD5->AsString().trimmed();
    const QByteArray calculada = Md5Hex();
    return armazenada.size() == calculada.size() && armazenada == QLatin1String(calculada);
}
