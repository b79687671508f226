/*
 * Builds a text file of pipe-delimited registers, one block after another, and keeps the line
 * counts its closing records need. Novo checks the order, writes out the register before it and
 * hands back a new one to fill, so a register reaches the text only when its successor, its
 * block's end or the save comes. Lines gather in FCorpo and spill to a temporary file when a
 * buffer limit is set. SaveFileTXT closes the remaining blocks and joins opening, spilled text and
 * buffer; WriteBloco_9 must come after it and appends the totals. LimpaRegistros starts a new
 * file.
 */
#include "platform/comp/FscSPEDCore.h"

#include "platform/sys/Format.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Field kinds share one integer with the decimal count: zero and above is a numeric field with
// that many decimals, so these codes must stay negative.
constexpr int kTexto = -1;
constexpr int kInteiro = -2;
constexpr int kData = -3;

// Closing registers are level 1 too; the "001" ending is what tells an opening from them.
bool EhAberturaDeBloco(const TSPEDRegistroLeiaute& l)
{
    return l.Nivel == 1 && l.Reg.endsWith("001");
}

} // namespace

// Returns the refusal text, or an empty string when the period is accepted. InicioOuFimDeAtividade
// lifts only the whole-month rule; the dates must still be in order and within one month.
QString PeriodoMensalRecusado(const QString& Arquivo, TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade)
{
    const auto dia = [](TDateTime d) { return FormatDateTime(QStringLiteral("dd/mm/yyyy"), d); };
    if (DateOf(Fim) < DateOf(Inicio))
        return QStringLiteral("O %1 não foi gerado: a data final (%2) é anterior à inicial (%3).")
            .arg(Arquivo, dia(Fim), dia(Inicio));
    int anoI, mesI, diaI, anoF, mesF, diaF;
    DecodeDate(Inicio, anoI, mesI, diaI);
    DecodeDate(Fim, anoF, mesF, diaF);
    if (anoI != anoF || mesI != mesF)
        return QStringLiteral("O %1 é mensal: o período de %2 a %3 passa de um mês e não foi gerado. Informe datas "
                              "de um mesmo mês.")
            .arg(Arquivo, dia(Inicio), dia(Fim));
    // Both dates are in the same month by now. In a leap year, 01/02 to 28/02 is refused here
    // because DaysInAMonth gives 29.
    if (!InicioOuFimDeAtividade && (diaI != 1 || diaF != DaysInAMonth(anoF, mesF)))
        return QStringLiteral("O %1 não foi gerado: o período de %2 a %3 não é o mês inteiro (%4 a %5). Só o mês de "
                              "início ou de encerramento das atividades pode ter um período menor.")
            .arg(Arquivo, dia(Inicio), dia(Fim), dia(EncodeDate(anoI, mesI, 1)),
                dia(EncodeDate(anoF, mesF, DaysInAMonth(anoF, mesF))));
    return QString();
}

// Vigencias must hold at least one entry and run from the oldest to the newest: the first one
// bounds the accepted periods and the last match below wins.
int CodigoLeiauteDoPeriodo(const std::vector<TVigenciaLeiaute>& Vigencias, TDateTime UltimoDia, const QString& Arquivo,
    TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade)
{
    if (const QString recusa = PeriodoMensalRecusado(Arquivo, Inicio, Fim, InicioOuFimDeAtividade); !recusa.isEmpty())
        throw EFscSPEDException(recusa);
    const TVigenciaLeiaute& primeira = Vigencias.front();
    const TDateTime inicio = DateOf(Inicio);
    if (inicio < EncodeDate(primeira.Ano, primeira.Mes, primeira.Dia) || DateOf(Fim) > DateOf(UltimoDia)) {
        int ano, mes, dia;
        DecodeDate(UltimoDia, ano, mes, dia);
        const auto mesAno = [](int m, int a) { return QStringLiteral("%1/%2").arg(m, 2, 10, QLatin1Char('0')).arg(a); };
        throw EFscSPEDException(
            QStringLiteral("O %1 deste programa atende os períodos de %2 a %3 (leiautes %4 a %5): o último período "
                           "atendido é %3, e o de %6 a %7 não pode ser gerado.")
                .arg(Arquivo, mesAno(primeira.Mes, primeira.Ano), mesAno(mes, ano),
                    QString::number(primeira.Codigo).rightJustified(3, QLatin1Char('0')),
                    QString::number(Vigencias.back().Codigo).rightJustified(3, QLatin1Char('0')),
                    FormatDateTime(QStringLiteral("dd/mm/yyyy"), Inicio),
                    FormatDateTime(QStringLiteral("dd/mm/yyyy"), Fim)));
    }
    int codigo = primeira.Codigo;
    // The start date alone picks the layout. With entries starting in January and July, a March
    // period keeps the first code and an August one ends with the second.
    for (const TVigenciaLeiaute& v : Vigencias)
        if (inicio >= EncodeDate(v.Ano, v.Mes, v.Dia))
            codigo = v.Codigo;
    return codigo;
}

// ---------------------------------------------------------------------------------------------

TRegistroSPED::TRegistroSPED(const TSPEDRegistroLeiaute* leiaute, const TFscSPEDCore* dono, quint64 serie)
    : FLeiaute(leiaute)
    , FDono(dono)
    , FSerie(serie)
{
    // Both vectors run parallel to the layout's Campos, so one index serves the field, its value
    // and its set flag.
    FValores.resize(leiaute->Campos.size());
    FDefinido.assign(leiaute->Campos.size(), false);
    // The zeros are shared copies: a month of registers makes no string for a field left unset.
    static const QString zeros[] = { TFscSPEDCore::FormataValor(0, 0), TFscSPEDCore::FormataValor(0, 1),
        TFscSPEDCore::FormataValor(0, 2), TFscSPEDCore::FormataValor(0, 3), TFscSPEDCore::FormataValor(0, 4),
        TFscSPEDCore::FormataValor(0, 5), TFscSPEDCore::FormataValor(0, 6) };
    // A required number left unset is written as zero ("0,00" with two decimals); optional
    // numbers, texts and dates start empty.
    for (size_t i = 0; i < leiaute->Campos.size(); ++i) {
        const auto& c = leiaute->Campos[i];
        if (c.Decimais >= 0 && !c.Opcional)
            FValores[i]
                = c.Decimais < int(std::size(zeros)) ? zeros[c.Decimais] : TFscSPEDCore::FormataValor(0, c.Decimais);
    }
}

// Serial 0 marks registers that are exempt, such as the opening 0000. The others must carry the
// owner's current serial, which Finaliza clears once the line is written.
void TRegistroSPED::VerificaVivo() const
{
    Q_ASSERT_X(FSerie == 0 || FDono->FSerieAtual == FSerie, "TRegistroSPED",
        "register changed after the next one began: its line is already written");
}

// Finds the field's position and checks that it takes the caller's kind of value. An unknown name
// or an unfit kind raises EFscSPEDException before anything is stored.
int TRegistroSPED::Indice(const char* campo, int decimaisEsperados) const
{
    VerificaVivo();
    // Fields are mostly set in the layout's order: the search starts after the last one found.
    const size_t n = FLeiaute->Campos.size();
    // The search wraps round: with five fields and the last hit at index 1, it tries 2, 3, 4, 0,
    // 1. A hit on the last field leaves FProximo equal to n, which the modulo brings back to 0.
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (FProximo + k) % n;
        const auto& c = FLeiaute->Campos[i];
        if (std::strcmp(c.Nome.constData(), campo) != 0)
            continue;
        FProximo = i + 1;
        const bool serve = decimaisEsperados == kTexto // text fits any field
            || (decimaisEsperados == kData && c.Decimais == kData)
            || (decimaisEsperados == kInteiro && c.Decimais != kData) // an integer fits text and numbers
            || (decimaisEsperados >= 0 && c.Decimais >= 0);
        if (!serve)
            throw EFscSPEDException(QStringLiteral("Campo %1 do registro %2 não aceita esse tipo de valor")
                                        .arg(QLatin1String(campo), QLatin1String(FLeiaute->Reg)));
        return int(i);
    }
    throw EFscSPEDException(
        QStringLiteral("Campo %1 não existe no registro %2").arg(QLatin1String(campo), QLatin1String(FLeiaute->Reg)));
}

// The text is kept as given, even in a numeric or date field, so the caller formats it. Characters
// the file cannot hold are replaced only when the line is written.
TRegistroSPED& TRegistroSPED::SetTexto(const char* campo, const QString& valor)
{
    const int i = Indice(campo, kTexto);
    FValores[size_t(i)] = valor;
    FDefinido[size_t(i)] = true;
    return *this;
}

TRegistroSPED& TRegistroSPED::SetInteiro(const char* campo, qint64 valor)
{
    const int i = Indice(campo, kInteiro);
    const int dec = FLeiaute->Campos[size_t(i)].Decimais;
    // A numeric field gets its decimals even from an integer: 5 becomes "5,00" with two decimals,
    // and "5" in a text field.
    FValores[size_t(i)] = dec >= 0 ? TFscSPEDCore::FormataValor(double(valor), dec) : QString::number(valor);
    FDefinido[size_t(i)] = true;
    return *this;
}

TRegistroSPED& TRegistroSPED::SetValor(const char* campo, double valor)
{
    // The 0 only asks for a numeric field; the decimals used below come from the layout.
    const int i = Indice(campo, 0);
    FValores[size_t(i)] = TFscSPEDCore::FormataValor(valor, FLeiaute->Campos[size_t(i)].Decimais);
    FDefinido[size_t(i)] = true;
    return *this;
}

TRegistroSPED& TRegistroSPED::SetData(const char* campo, TDateTime valor)
{
    const int i = Indice(campo, kData);
    // A zero date is stored as an empty text, yet the field still counts as set.
    FValores[size_t(i)] = TFscSPEDCore::FormataData(valor);
    FDefinido[size_t(i)] = true;
    return *this;
}

// Reading skips VerificaVivo and leaves FProximo alone, so it neither depends on the register
// being current nor disturbs the search order of the setters.
QString TRegistroSPED::Campo(const char* campo) const
{
    for (size_t i = 0; i < FLeiaute->Campos.size(); ++i)
        if (std::strcmp(FLeiaute->Campos[i].Nome.constData(), campo) == 0)
            return FValores[i];
    throw EFscSPEDException(
        QStringLiteral("Campo %1 não existe no registro %2").arg(QLatin1String(campo), QLatin1String(FLeiaute->Reg)));
}

// ---------------------------------------------------------------------------------------------

TFscSPEDCore::TFscSPEDCore(TComponent* AOwner)
    : TFscComponent(AOwner)
{
    // Sets the starting counts too, since the 0000 line is counted before it is written.
    LimpaRegistros();
}

TFscSPEDCore::~TFscSPEDCore() = default;

QString TFscSPEDCore::NomeArquivo() const
{
    if (FPath.isEmpty())
        return FArquivo;
    // QDir::filePath returns an absolute FArquivo unchanged, so FPath applies only to relative
    // names.
    return QDir(FPath).filePath(FArquivo);
}

// Goes back to an empty file, which is also the way to use the component again after a save. It
// destroys the registers, so references from Abertura or Novo must not be used afterwards.
void TFscSPEDCore::LimpaRegistros()
{
    F0000.reset();
    FAtual.reset();
    FAnterior.reset();
    FSerie = FSerieAtual = 0;
    FBlocoAtual = -1;
    FLinhasBloco = 0;
    FPilha.clear();
    FCorpo.clear();
    FLinhasCorpo = 0;
    FTemp.reset();
    FContagem.clear();
    FOrdem.clear();
    FChaves.clear();
    // The opening is always there, written first at saving.
    FContagem.insert(QByteArrayLiteral("0000"), 1);
    FOrdem.append(QByteArrayLiteral("0000"));
    FTotalLinhas = 1;
    FSalvo = false;
    FBloco9 = false;
}

// Registers keep a pointer to the entry returned here, so the table behind Leiaute() must stay in
// place for as long as they live.
const TSPEDRegistroLeiaute& TFscSPEDCore::LeiauteDe(const QByteArray& reg) const
{
    const auto& tabela = Leiaute(); // raises on an invalid version
    const auto it = tabela.constFind(reg);
    if (it == tabela.constEnd())
        throw EFscSPEDException(
            QStringLiteral("Registro %1 não existe nesta versão do leiaute").arg(QLatin1String(reg)));
    return it.value();
}

TRegistroSPED& TFscSPEDCore::Abertura()
{
    // Created on first use with serial 0, so its fields can be set at any moment before the save,
    // whatever block is being written.
    if (!F0000)
        F0000.reset(new TRegistroSPED(&LeiauteDe(QByteArrayLiteral("0000")), this, 0));
    return *F0000;
}

// Order and parentage are checked before the first write, so a register refused by those checks
// leaves the text and the counters as they were. The reference returned is to be filled before the
// next call, which writes its line.
TRegistroSPED& TFscSPEDCore::Novo(const char* regTexto)
{
    const QByteArray reg(regTexto);
    const TSPEDRegistroLeiaute& l = LeiauteDe(reg);
    if (l.Reg == "0000")
        return Abertura();
    if (FSalvo)
        throw EFscSPEDException(
            QStringLiteral("O arquivo já foi gravado; registro %1 recusado").arg(QLatin1String(reg)));
    const QByteArray blocos = Blocos();
    // The position of the letter in Blocos() is the block's order in the file.
    const int idx = int(blocos.indexOf(reg.at(0)));
    if (idx < 0 || reg.at(0) == '9' || (l.Nivel == 1 && !EhAberturaDeBloco(l)) || l.Nivel == 0)
        throw EFscSPEDException(
            QStringLiteral("Registro %1 é escrito pelo próprio componente").arg(QLatin1String(reg)));
    if (idx < FBlocoAtual)
        throw EFscSPEDException(QStringLiteral("Registro %1 fora da ordem dos blocos").arg(QLatin1String(reg)));
    if (idx == FBlocoAtual && EhAberturaDeBloco(l))
        throw EFscSPEDException(QStringLiteral("Bloco %1 já aberto").arg(QLatin1Char(reg.at(0))));
    // A child can only follow its parent inside the block being written.
    const bool paiAberto
        = l.Nivel <= 2 || (idx == FBlocoAtual && int(FPilha.size()) >= l.Nivel && FPilha[size_t(l.Nivel - 1)] == l.Pai);
    // FPilha holds the open register of each level at that level's index. A level 3 register
    // therefore needs at least three entries and its parent at index 2, while a level 2 one needs
    // only its block, which is opened below if necessary.
    if (!paiAberto)
        throw EFscSPEDException(
            QStringLiteral("Registro %1 sem o registro %2 acima dele").arg(QLatin1String(reg), QLatin1String(l.Pai)));
    if (idx > FBlocoAtual) {
        if (FBlocoAtual >= 0)
            FechaBloco();
        // Blocks jumped over still appear in the file, each with just its opening and closing
        // lines.
        for (int i = FBlocoAtual + 1; i < idx; ++i) {
            AbreBloco(blocos.at(i));
            FechaBloco();
        }
        AbreBloco(blocos.at(idx));
        // The caller asked for the opening itself, which AbreBloco has just made current.
        if (EhAberturaDeBloco(l))
            return *FAtual;
    }
    // Something follows in this block, so an opening still pending is written as having content.
    Finaliza(true);
    // Keys below a register of block 0 belong to it: the next one of its kind starts them anew.
    if (reg.at(0) == '0')
        for (auto it = FChaves.begin(); it != FChaves.end();)
            it = LeiauteDe(it.key()).Nivel > l.Nivel ? FChaves.erase(it) : std::next(it);
    // Cutting the stack drops the deeper levels. A level 2 register after a level 4 one keeps
    // entries 0 and 1 and becomes entry 2, so a later level 4 needs a new level 3 first.
    FPilha.resize(size_t(l.Nivel));
    FPilha.push_back(reg);
    FAtual.reset(new TRegistroSPED(&l, this, ++FSerie));
    FSerieAtual = FSerie;
    return *FAtual;
}

// The current register is compared first because its key enters FChaves only when Finaliza writes
// it. The key is the first field's text, exactly as stored.
bool TFscSPEDCore::LocalizaRegistro(const char* reg, const QString& chave) const
{
    const QByteArray r(reg);
    if (FAtual && FAtual->Reg() == r && !FAtual->FValores.empty() && FAtual->FValores[0] == chave)
        return true;
    const auto it = FChaves.constFind(r);
    return it != FChaves.constEnd() && it->contains(chave);
}

// Makes the opening register current without writing it: its indicator depends on whether another
// register follows, which only Finaliza knows.
void TFscSPEDCore::AbreBloco(char bloco)
{
    FBlocoAtual = int(Blocos().indexOf(bloco));
    FLinhasBloco = bloco == '0' ? 1 : 0; // the opening 0000 belongs to block 0
    const QByteArray abertura = QByteArray(1, bloco) + "001";
    // Entry 0 is a filler that keeps each index equal to a level.
    FPilha.assign(1, QByteArray());
    FPilha.push_back(abertura);
    FAtual.reset(new TRegistroSPED(&LeiauteDe(abertura), this, ++FSerie));
    FSerieAtual = FSerie;
}

void TFscSPEDCore::FechaBloco()
{
    // If the opening is still current, nothing followed it, and it is written as an empty block.
    Finaliza(false);
    const QByteArray fecho = QByteArray(1, Blocos().at(FBlocoAtual)) + "990";
    TRegistroSPED r(&LeiauteDe(fecho), this, 0);
    // The count includes the closing line itself. A block 0 with only 0000 and 0001 has counted 2
    // by now, so 0990 says 3.
    r.FValores[0] = QString::number(FLinhasBloco + 1);
    EscreveLinha(r);
    FPilha.clear();
}

// Writes the current register and retires it; without one it does nothing. maisNoBloco matters
// only when that register is a block opening.
void TFscSPEDCore::Finaliza(bool maisNoBloco)
{
    if (!FAtual)
        return;
    if (EhAberturaDeBloco(*FAtual->FLeiaute))
        FAtual->FValores[0] = maisNoBloco ? QStringLiteral("0") : QStringLiteral("1");
    EscreveLinha(*FAtual);
    // Block 0's keys (participants, units, items) answer LocalizaRegistro.
    if (FAtual->Reg().at(0) == '0' && RegistroComChave(*FAtual->FLeiaute) && !FAtual->FValores.empty())
        FChaves[FAtual->Reg()].insert(FAtual->FValores[0]);
    // The written register lives until the next one retires, so a reference still held reaches a
    // live object in VerificaVivo.
    FAnterior = std::move(FAtual);
    FSerieAtual = 0;
}

QByteArray TFscSPEDCore::Linha(const QByteArray& reg, const QStringList& campos)
{
    QByteArray linha;
    linha.reserve(16 + campos.size() * 8);
    AcrescentaLinha(linha, reg, campos.constData(), campos.constData() + campos.size());
    return linha;
}

// The separator stands before the name and after every field, empty ones included: register 9900
// with "0000" and "1" gives |9900|0000|1| and a CR LF.
void TFscSPEDCore::AcrescentaLinha(QByteArray& destino, const QByteArray& reg, const QString* campo, const QString* fim)
{
    destino += '|';
    destino += reg;
    destino += '|';
    for (; campo != fim; ++campo) {
        AcrescentaLatin1(destino, *campo);
        destino += '|';
    }
    destino += "\r\n";
}

// Every body line passes here, keeping the block, file and per-register counts in step with the
// text. FOrdem records each register name at its first line, the order block 9 lists them in.
void TFscSPEDCore::EscreveLinha(const TRegistroSPED& r)
{
    AcrescentaLinha(FCorpo, r.Reg(), r.FValores.data(), r.FValores.data() + r.FValores.size());
    ++FLinhasCorpo;
    ++FLinhasBloco;
    ++FTotalLinhas;
    auto it = FContagem.find(r.Reg());
    if (it == FContagem.end()) {
        FContagem.insert(r.Reg(), 1);
        FOrdem.append(r.Reg());
    } else {
        ++it.value();
    }
    // A limit of zero or less keeps the whole body in memory.
    if (FLinhasBuffer > 0 && FLinhasCorpo >= FLinhasBuffer)
        Descarrega();
}

// Moves the buffer to the end of the temporary file, made at the first spill. The file thus holds
// only lines older than those in FCorpo, and SaveFileTXT relies on that order.
void TFscSPEDCore::Descarrega()
{
    if (FCorpo.isEmpty())
        return;
    if (!FTemp) {
        FTemp = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("sped-XXXXXX.tmp")));
        if (!FTemp->open())
            throw EFscSPEDException(
                QStringLiteral("Não foi possível criar o arquivo temporário: %1").arg(FTemp->errorString()));
    }
    if (FTemp->write(FCorpo) != FCorpo.size())
        throw EFscSPEDException(
            QStringLiteral("Não foi possível gravar o arquivo temporário: %1").arg(FTemp->errorString()));
    FCorpo.clear();
    FLinhasCorpo = 0;
}

void TFscSPEDCore::SaveFileTXT()
{
    TRegistroSPED& r0000 = Abertura(); // an invalid version stops here, before anything is written
    if (FSalvo)
        throw EFscSPEDException(QStringLiteral("O arquivo já foi gravado"));
    if (FArquivo.trimmed().isEmpty())
        throw EFscSPEDException(QStringLiteral("Nome do arquivo SPED não informado"));
    const QByteArray blocos = Blocos();
    // Block 9 has to be the last letter of Blocos(): with "0CD9" this gives 2, the index of D.
    const int ultimo = int(blocos.size()) - 2; // block 9 is written by WriteBloco_9
    if (FBlocoAtual >= 0)
        FechaBloco();
    // Blocks never reached are still written, as empty ones.
    for (int i = FBlocoAtual + 1; i <= ultimo; ++i) {
        AbreBloco(blocos.at(i));
        FechaBloco();
    }
    FBlocoAtual = ultimo;
    PreencheAbertura(r0000);
    // Set after PreencheAbertura, so the component's own period prevails over dates filled in
    // there.
    r0000.SetData("DT_INI", FDT_INI);
    r0000.SetData("DT_FIN", FDT_FIN);
    QStringList campos;
    for (const QString& v : r0000.FValores)
        campos.append(v);

    QFile f(NomeArquivo());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFscSPEDException(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(NomeArquivo(), f.errorString()));
    // The opening bypasses EscreveLinha because LimpaRegistros has already counted it.
    bool ok = f.write(Linha(r0000.Reg(), campos)) >= 0;
    if (FTemp) {
        // The position is at the end after the last spill; the copy then runs in pieces of 1 MiB,
        // so the body never has to fit in memory at once.
        FTemp->seek(0);
        while (ok && !FTemp->atEnd()) {
            const QByteArray parte = FTemp->read(1 << 20);
            ok = !parte.isEmpty() && f.write(parte) == parte.size();
        }
    }
    ok = ok && f.write(FCorpo) == FCorpo.size();
    f.close();
    // Closing can flush data still buffered, so the error is tested after it.
    if (!ok || f.error() != QFileDevice::NoError)
        throw EFscSPEDException(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(NomeArquivo(), f.errorString()));
    FCorpo.clear();
    FLinhasCorpo = 0;
    FTemp.reset();
    FSalvo = true;
}

// Appends the totals to the saved file. They count their own lines too, so the numbers are worked
// out before any text is made.
void TFscSPEDCore::WriteBloco_9()
{
    if (!FSalvo)
        throw EFscSPEDException(QStringLiteral("O bloco 9 só é escrito depois de gravado o arquivo"));
    if (FBloco9)
        throw EFscSPEDException(QStringLiteral("O bloco 9 já foi escrito"));
    QList<QByteArray> tipos = FOrdem;
    for (const char* r : { "9001", "9900", "9990", "9999" })
        tipos.append(QByteArray(r));
    const int n9900 = int(tipos.size());
    // One 9001, the 9900 lines, 9990 and 9999. With 10 register kinds in the body there are 14
    // lines of 9900 and 17 in the block; a body of 50 lines then makes 9999 say 67.
    const int linhas9 = 1 + n9900 + 2;
    QByteArray texto = Linha("9001", { QStringLiteral("0") });
    for (const QByteArray& t : tipos) {
        int qtd = FContagem.value(t, 0);
        // FContagem has no block 9 entries yet: 9900 counts one line per kind, itself included,
        // and the other three occur once.
        if (t == "9900")
            qtd = n9900;
        else if (t.startsWith('9'))
            qtd = 1;
        texto += Linha("9900", { QString::fromLatin1(t), QString::number(qtd) });
    }
    texto += Linha("9990", { QString::number(linhas9) });
    texto += Linha("9999", { QString::number(FTotalLinhas + linhas9) });

    QFile f(NomeArquivo());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(texto) != texto.size())
        throw EFscSPEDException(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(NomeArquivo(), f.errorString()));
    f.close();
    // Recorded only after the append succeeded, so a failure leaves the counters describing the
    // body alone.
    FContagem.insert("9001", 1);
    FContagem.insert("9900", n9900);
    FContagem.insert("9990", 1);
    FContagem.insert("9999", 1);
    FTotalLinhas += linhas9;
    FBloco9 = true;
}

QByteArray TFscSPEDCore::TextoLatin1(const QString& texto)
{
    QByteArray saida;
    AcrescentaLatin1(saida, texto);
    return saida;
}

void TFscSPEDCore::AcrescentaLatin1(QByteArray& destino, const QString& texto)
{
    const qsizetype inicio = destino.size();
    // Each UTF-16 unit yields at most one byte; the surplus left by surrogate pairs is cut off at
    // the end.
    destino.resize(inicio + texto.size());
    char* saida = destino.data() + inicio;
    qsizetype n = 0;
    const QChar* p = texto.constData();
    const QChar* const fim = p + texto.size();
    for (; p < fim; ++p) {
        const char16_t c = p->unicode();
        // A surrogate pair is one character beyond ISO 8859-1: one blank.
        if (p->isHighSurrogate() && p + 1 < fim && (p + 1)->isLowSurrogate())
            ++p;
        // A pipe inside a value would add a field and a line break would split the register, so
        // both become blanks: "A|B" is written "A B".
        saida[n++] = (c < 0x20 || c == u'|' || (c >= 0x7F && c <= 0x9F) || c > 0xFF) ? ' ' : char(c);
    }
    destino.truncate(inicio + n);
}

// Returns the value as a whole number of its last decimal place, rounded half away from zero.
// Formatting and ValorImpresso both go through here, so they round alike.
qint64 TFscSPEDCore::Escalado(double valor, int decimais)
{
    if (!std::isfinite(valor))
        throw EFscSPEDException(QStringLiteral("Valor numérico inválido para o arquivo SPED"));
    double p = 1;
    for (int i = 0; i < decimais; ++i)
        p *= 10;
    // 0.285 with two decimals gives 28.499999999999996 here; the nudge lifts it to the half, and
    // it rounds to 29.
    double s = valor * p;
    // A value typed as 0.285 is stored a hair below it; it still rounds as written.
    s += std::copysign(std::max(std::fabs(s), 1.0) * 1e-12, s);
    const double r = std::round(s);
    // Below 9e15 a double still holds every whole number exactly and the cast cannot overflow.
    // With two decimals that allows values just under 9e13.
    if (std::fabs(r) >= 9e15)
        throw EFscSPEDException(QStringLiteral("Valor numérico grande demais para o arquivo SPED"));
    return qint64(r);
}

double TFscSPEDCore::ValorImpresso(double valor, int decimais)
{
    double p = 1;
    for (int i = 0; i < decimais; ++i)
        p *= 10;
    return double(Escalado(valor, decimais)) / p;
}

// Writes a decimal comma and no thousands separator: -1234.5 with two decimals scales to -123450
// and comes out as "-1234,50". A value that rounds to zero loses its sign, so -0.001 gives "0,00".
QString TFscSPEDCore::FormataValor(double valor, int decimais)
{
    const qint64 inteiro = Escalado(valor, decimais);
    quint64 abs = quint64(inteiro < 0 ? -inteiro : inteiro);
    // Digits written from the right into a small buffer: one string made per value.
    char buffer[48];
    char* fim = buffer + sizeof buffer;
    char* c = fim;
    for (int i = 0; i < decimais; ++i) {
        *--c = char('0' + abs % 10);
        abs /= 10;
    }
    if (decimais > 0)
        *--c = ',';
    // Runs at least once, so 0.05 gets its leading zero: "0,05".
    do {
        *--c = char('0' + abs % 10);
        abs /= 10;
    } while (abs > 0);
    if (inteiro < 0)
        *--c = '-';
    return QString::fromLatin1(c, fim - c);
}

// Parses a layout line of names separated by blanks, each with an optional type after a colon: N
// for an integer, D for a date, or a number of decimals. A final "?" marks the field optional, so
// "X:2?" is an optional number with two decimals.
std::vector<TSPEDCampoLeiaute> TFscSPEDCore::CamposLeiaute(const char* texto)
{
    std::vector<TSPEDCampoLeiaute> campos;
    for (const QByteArray& parte : QByteArray(texto).split(' ')) {
        if (parte.isEmpty())
            continue;
        TSPEDCampoLeiaute c;
        const qsizetype dois = parte.indexOf(':');
        c.Nome = dois < 0 ? parte : parte.left(dois);
        if (dois >= 0) {
            QByteArray tipo = parte.mid(dois + 1);
            if (tipo.endsWith('?')) {
                c.Opcional = true;
                tipo.chop(1);
            }
            c.Decimais = tipo == "N" ? kInteiro : tipo == "D" ? kData : tipo.toInt();
        }
        campos.push_back(c);
    }
    return campos;
}

// Gives ddmmyyyy, or an empty text for a zero or invalid date.
QString TFscSPEDCore::FormataData(TDateTime data)
{
    if (data.Value() == 0)
        return QString();
    const QDate d = data.ToQDate();
    // The pairs below hold only four-digit years, so other dates are left to Qt.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("ddMMyyyy"));
    // Digits by hand: a month of registers would parse the format once per date.
    const int partes[] = { d.day(), d.month(), d.year() / 100, d.year() % 100 };
    QChar texto[8];
    for (int i = 0; i < 4; ++i) {
        texto[2 * i] = QLatin1Char(char('0' + partes[i] / 10));
        texto[2 * i + 1] = QLatin1Char(char('0' + partes[i] % 10));
    }
    return QString(texto, 8);
}
