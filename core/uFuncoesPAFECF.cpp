/*
 * Keeps a terminal's settings in an ini file and checks them against the fiscal printer before the
 * fiscal menu opens. The table cChaves ties each plain key to a TFuncoesPAF member and drives
 * defaults, reading and writing alike. LeArquivoINI fills those members, the pump map and the
 * decimal formats, while GravaArqINI writes the marked keys back along with the scrambled serial
 * and total. VerificacoesPAFECF rereads the file and compares it with gDadosECF, and
 * AbreMenuFiscal turns the outcome into sControleECFAtivo.
 */
#include "core/uFuncoesPAFECF.h"

#include "core/uDmFsc.h"
#include "core/uLibrary.h"
#include "core/uMensagem.h"
#include "platform/comp/FscECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Clock.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <variant>

namespace {

using TMembro = std::variant<int TFuncoesPAF::*, bool TFuncoesPAF::*, QString TFuncoesPAF::*, double TFuncoesPAF::*>;

// One plain key of the terminal file (Serial, GTECF and the pump map are handled apart).
struct TChave {
    // Section and key are turned into text with fromLatin1, so the table's names have to stay
    // within Latin-1.
    const char* Secao;
    const char* Nome;
    // The type of this member pointer decides which ini call reads and writes the key, so changing
    // a member's type in TFuncoesPAF changes how its key is stored.
    TMembro Campo;
    // Converted to the member's type when used. A default that cannot be converted would quietly
    // become 0, false or an empty text.
    QVariant Padrao;
    bool Gravada; // written by GravaArqINI
};

using P = TFuncoesPAF;

// In reading order.
const TChave cChaves[] = {
    { "PAFECF", "Modelo", &P::gModeloECF, 0, true },
    { "PAFECF", "Porta", &P::gPortaECF, QString(), true },
    { "PAFECF", "BaudRate", &P::gBaudRateECF, 9600, true },
    { "PAFECF", "DataBitsECF", &P::gDataBitsECF, 8, true },
    { "PAFECF", "ParityECF", &P::gParityECF, 0, true },
    { "PAFECF", "StopBitsECF", &P::gStopBitsECF, 0, true },
    { "PAFECF", "HandShakingECF", &P::gHandShakingECF, 2, true },
    { "PAFECF", "HardFlowECF", &P::gHardFlowECF, true, true },
    { "PAFECF", "SoftFlowECF", &P::gSoftFlowECF, false, true },
    { "PAFECF", "CAIXA", &P::gCaixa, QString(), true },
    { "PAFECF", "PATHMENUFISCAL", &P::gPathArqMenu, QString(), true },
    { "BALANCA", "MODELO", &P::gModeloBal, 0, true },
    { "BALANCA", "HANDSHAKE", &P::gHandShake, 0, true },
    { "BALANCA", "PARITY", &P::gParity, 0, true },
    { "BALANCA", "STOPBITS", &P::gStopBits, 0, true },
    { "BALANCA", "DATABITIS", &P::gDataBits, 0, true }, // spelled so in every terminal file
    { "BALANCA", "BAUDRATE", &P::gBaudRate, 0, true },
    { "BALANCA", "PORTASERIAL", &P::gPortaBal, QString(), true },
    { "BALANCA", "DIGITOVERIFICADOR", &P::gDigito, QString(), true },
    { "BALANCA", "ATIVA", &P::gBalAtiva, false, true },
    { "BALANCA", "NUMDIGITOSCODIGO", &P::gNumDigito, 5, true },
    { "FORMAPAGTO", "DINHEIRO", &P::gDINHEIRO, QString(), true },
    { "FORMAPAGTO", "CARTAO", &P::gCARTAO, QString(), true },
    { "FORMAPAGTO", "CHEQUE", &P::gCHEQUE, QString(), true },
    { "FORMAPAGTO", "NP", &P::gNP, QString(), true },
    { "FORMAPAGTO", "CARNE", &P::gCARNE, QString(), true },
    { "FORMAPAGTO", "BOLETO", &P::gBOLETO, QString(), true },
    { "FORMAPAGTO", "OUTROS", &P::gOUTROS, QString(), true },
    { "FORMAPAGTO", "CONVENIO", &P::gCONVENIO, QString(), true },
    { "TEF", "TEF", &P::gTEF, false, true },
    { "TEF", "PathTEFDial", &P::gPathTEF, QStringLiteral("C:\\Tef_Dial\\"), true },
    { "TEF", "NumCartoes", &P::gCartoes, 0, true },
    { "TEF", "CER", &P::sContaCER, 0, true },
    { "TEF", "VIAS", &P::sTEFViaUnica, true, true },
    { "TEF", "TIPOTEF", &P::sTipoTef, 0, true },
    { "TEF", "VERESTADOECF", &P::gVerEstadoECF, true, true },
    { "RSA", "CHAVEPUB", &P::gChavePub, QString(), true },
    { "RSA", "CHAVEPRIV", &P::gChavePriv, QString(), true },
    { "GERAL", "DAVPV", &P::gDAVPV, false, true },
    { "GERAL", "POSTO", &P::gPosto, false, true },
    { "GERAL", "RESTAURANTE", &P::gRestaurante, false, true },
    { "GERAL", "DECIMAIS", &P::gDecimais, 2, true },
    { "GERAL", "CNIEE", &P::gCodNacional, QStringLiteral("0"), true },
    { "GERAL", "VALOR_SANGRIA", &P::gValorSangria, 0.0, true },
    { "GERAL", "INDICE_GERENCIAL", &P::gIndiceGerencial, 0, true },
    { "GERAL", "INDICE_IDENTIFICACAO", &P::gIndiceIdentifica, 0, true },
    { "GERAL", "INDICE_PARAMETRO", &P::gIndiceParametro, 0, true },
    { "GERAL", "INDICE_ABASTEC", &P::gIndiceAbastec, 0, true },
    { "GERAL", "INDICE_ENCERRANTE", &P::gIndiceEncerrante, 0, true },
    { "GERAL", "INDICE_NFCE", &P::gIndiceNFCe, 0, true },
    { "GERAL", "INDICE_MESA_ABR", &P::gIndiceMesaAbr, 0, true },
    { "GERAL", "INDICE_CONF_MESA", &P::gIndiceConfMesa, 0, true },
    { "GERAL", "INDICE_TRANSF_MESA", &P::gIndiceTransfMesa, 0, true },
    { "GERAL", "INDICE_AFERICAO", &P::gIndiceAfericao, 0, true },
    { "GERAL", "INDICE_ESTFISICO", &P::gIndiceEstFisico, 0, true },
    { "GERAL", "INDICE_PERCACOM", &P::gIndicePerdaCom, 0, true },
    { "GERAL", "INDICE_RETCOM", &P::gIndiceRetCom, 0, true },
    { "GERAL", "INDICE_SEMCOM", &P::gIndiceSemCom, 0, true },
    { "GERAL", "INDICE_PERDAEST", &P::gIndicePerdaEst, 0, true },
    { "GERAL", "INDICE_DESCONTINUA", &P::gIndiceDescontinua, 0, true },
    { "GERAL", "GER_FECHAR_CAIXA", &P::gGerFechaCaixa, false, true },
    { "GERAL", "LX_FECHAR_CAIXA", &P::gLXFechaCaixa, false, true },
    { "GERAL", "ABAST_CUPOM", &P::gAbastCupom, 2, true },
    { "GERAL", "VIDALINK_ENVIO", &P::gVLEnvio, QString(), true },
    { "GERAL", "VIDALINK_RESPOSTA", &P::gVLResposta, QString(), true },
    { "GERAL", "UF_ALTERNADA", &P::gUFAlternada, QString(), true },
    { "GERAL", "ARQ_TXT_DAV", &P::gArqTXTDav, false, true },
    { "GERAL", "TXT_AUTOMATICO", &P::gTXTAutomatico, false, true },
    { "GERAL", "TIPO_CONSULTA", &P::gTipoConsulta, false, false },
    { "GERAL", "AGRUPA_VENDA", &P::gAgrupaVenda, false, false },
};

// Reads one key into its member, with the table's default when the key is missing. For DECIMAIS
// the member is an int and the default 2, so the call becomes ReadInteger("GERAL", "DECIMAIS", 2)
// and the result lands in gDecimais.
void LeChave(TFuncoesPAF& paf, const TIniFile& ini, const TChave& c)
{
    const QString s = QString::fromLatin1(c.Secao);
    const QString k = QString::fromLatin1(c.Nome);
    std::visit(
        [&](auto membro) {
            using T = std::remove_reference_t<decltype(paf.*membro)>;
            // The branch is chosen while compiling, once for each type in TMembro. The last one
            // takes whatever is left, which is QString; a new type added to TMembro needs its own
            // branch before it.
            if constexpr (std::is_same_v<T, int>)
                paf.*membro = ini.ReadInteger(s, k, c.Padrao.toInt());
            else if constexpr (std::is_same_v<T, bool>)
                paf.*membro = ini.ReadBool(s, k, c.Padrao.toBool());
            else if constexpr (std::is_same_v<T, double>)
                paf.*membro = ini.ReadFloat(s, k, c.Padrao.toDouble());
            else
                paf.*membro = ini.ReadString(s, k, c.Padrao.toString());
        },
        c.Campo);
}

// Uses the same conversions as LeChave, so a terminal without a file and one whose file lacks the
// key end up with equal values.
void PoePadrao(TFuncoesPAF& paf, const TChave& c)
{
    std::visit(
        [&](auto membro) {
            using T = std::remove_reference_t<decltype(paf.*membro)>;
            if constexpr (std::is_same_v<T, int>)
                paf.*membro = c.Padrao.toInt();
            else if constexpr (std::is_same_v<T, bool>)
                paf.*membro = c.Padrao.toBool();
            else if constexpr (std::is_same_v<T, double>)
                paf.*membro = c.Padrao.toDouble();
            else
                paf.*membro = c.Padrao.toString();
        },
        c.Campo);
}

void GravaChave(const TFuncoesPAF& paf, TIniFile& ini, const TChave& c)
{
    const QString s = QString::fromLatin1(c.Secao);
    const QString k = QString::fromLatin1(c.Nome);
    // paf is const here, so the member's type comes out as const int, const bool and so on.
    // Without remove_cv no comparison below would match and numbers would fall into the text
    // branch.
    std::visit(
        [&](auto membro) {
            using T = std::remove_cv_t<std::remove_reference_t<decltype(paf.*membro)>>;
            if constexpr (std::is_same_v<T, int>)
                ini.WriteInteger(s, k, paf.*membro);
            else if constexpr (std::is_same_v<T, bool>)
                ini.WriteBool(s, k, paf.*membro);
            else if constexpr (std::is_same_v<T, double>)
                ini.WriteFloat(s, k, paf.*membro);
            else
                ini.WriteString(s, k, paf.*membro);
        },
        c.Campo);
}

} // namespace

// Reading, writing and the existence tests all take the path from here, so they agree on one file.
QString TFuncoesPAF::NomeArquivoINI()
{
    return ProgramFile(QStringLiteral("ArqVerifica.ini"));
}

// Falls back on two decimals while gMascaraDec is empty, as it is before a settings file with 2 to
// 5 decimals has been read.
QString TFuncoesPAF::MascaraDinheiroTela() const
{
    return gMascaraDec.isEmpty() ? QStringLiteral("###,###,###,##0.00") : gMascaraDec;
}

// Can be called again at any time: it overwrites the members from the file, so a change not yet
// written by GravaArqINI is lost. Without a file it returns early and leaves the pump map and the
// decimal formats as they were.
void TFuncoesPAF::LeArquivoINI()
{
    if (!QFileInfo::exists(NomeArquivoINI())) {
        // Every key missing: each takes its default, as a key missing from a file does, so the
        // default file the first start writes holds them (an ABAST_CUPOM of 0 would refuse fuel).
        for (const TChave& c : cChaves)
            PoePadrao(*this, c);
        // Comes after the defaults so that the printer settings stored in the database win over
        // them. With no connection or no row the defaults stand.
        CapturaConfigECFBanco();
        gSerial.clear();
        gGT = QStringLiteral("0");
        // These three replace the false that the table has just set, so a terminal without a file
        // starts with them on.
        gDAVPV = true;
        gPosto = true;
        gRestaurante = true;
        return;
    }
    TIniFile ini(NomeArquivoINI());
    // The same EmbaralhaTexto call with the same key is used when writing, so it has to undo
    // itself. The serial is trimmed after unscrambling, the total before it.
    gSerial = TrimBrancos(EmbaralhaTexto(ini.ReadString("PAFECF", "Serial", QString()), cChaveSistema));
    gGT = EmbaralhaTexto(TrimBrancos(ini.ReadString("PAFECF", "GTECF", QString())), cChaveSistema);
    for (const TChave& c : cChaves)
        LeChave(*this, ini, c);

    // The pump map: one entry per nozzle record.
    if (!gCdsBicos)
        CriaCdsBicos();
    // Emptied first, so that reading the file again does not list the nozzles twice.
    gCdsBicos->EmptyDataSet();
    // The database decides how many entries are looked for: with 3 records the keys end in _1 to
    // _3, and a fourth in the file is not read. Without a connection the map stays empty.
    const int bicos = gConexao ? ContaBicos() : 0;
    for (int n = 1; n <= bicos; ++n) {
        const QString sn = QString::number(n);
        const QString tanque = EmbaralhaTexto(ini.ReadString("POSTO", "TANQUE_" + sn, QString()), cChaveSistema);
        const QString bomba = EmbaralhaTexto(ini.ReadString("POSTO", "BOMBA_" + sn, QString()), cChaveSistema);
        const QString bico = EmbaralhaTexto(ini.ReadString("POSTO", "BICO_" + sn, QString()), cChaveSistema);
        bool okT = false, okB = false;
        // Tank and pump keep just their digits, so a stored "B07" gives 7, while the nozzle
        // remains text as written.
        const int numTanque = SomenteNumeros(tanque).toInt(&okT);
        const int numBomba = SomenteNumeros(bomba).toInt(&okB);
        // Skips this entry alone; the numbers after it are still read, so a gap in the file does
        // not end the map.
        if (!okT || !okB) // no digit (or more than a number holds): not an entry
            continue;
        gCdsBicos->Append();
        gCdsBicos->FieldByName("TANQUE")->SetAsInteger(numTanque);
        gCdsBicos->FieldByName("BOMBA")->SetAsInteger(numBomba);
        gCdsBicos->FieldByName("BICO")->SetAsString(bico);
        gCdsBicos->Post();
    }

    // A mistyped count (say 2000000000) would otherwise build a format of gigabytes; no number
    // carries more decimals than this anyway.
    constexpr int cMaxDecimais = 18;
    // The cap applies to the format text alone: a count of 25 builds it with 18, while gDecimais
    // itself keeps 25.
    gFormatoDec = QStringLiteral("0.") + ZerosEsquerda(QString(), qMin(gDecimais, cMaxDecimais));
    // Only 2 to 5 have a mask of their own. After a file with 3 decimals, reading one with 6 keeps
    // the three-decimal mask.
    switch (gDecimais) {
    case 2:
        gMascaraDec = QStringLiteral("###,###,###,##0.00");
        break;
    case 3:
        gMascaraDec = QStringLiteral("###,###,###,###0.000");
        break;
    case 4:
        gMascaraDec = QStringLiteral("###,###,###,####0.0000");
        break;
    case 5:
        gMascaraDec = QStringLiteral("###,###,###,#####0.00000");
        break;
    default:
        break; // any other count leaves the mask as it was
    }
}

// Writes the members as they stand now, while serial and total come from the parameters and not
// from gSerial and gGT. Keys not marked Gravada and the pump entries under POSTO are not written
// here.
void TFuncoesPAF::GravaArqINI(const QString& pSerial, const QString& pTotalizador, const QString& pMD5, int pModeloECF)
{
    Q_UNUSED(pMD5);
    Q_UNUSED(pModeloECF);
    // It holds the RSA keys of the terminal.
    CriaArquivoPrivado(NomeArquivoINI());
    // Opened after CriaArquivoPrivado, so that the file already exists as a private one when the
    // keys go in.
    TIniFile ini(NomeArquivoINI());
    // One change set: the file is rewritten (and synced) once, not once per key.
    ini.BeginUpdate();
    ini.WriteString("PAFECF", "Serial", EmbaralhaTexto(pSerial, cChaveSistema));
    ini.WriteString("PAFECF", "GTECF", EmbaralhaTexto(pTotalizador, cChaveSistema));
    // Walks the table once per section, which fixes the order of writing whatever the table's
    // order. A key in a section not named here would be read but not saved, so a new section has
    // to be added to this list too.
    for (const char* secao : { "PAFECF", "FORMAPAGTO", "BALANCA", "TEF", "RSA", "GERAL" })
        for (const TChave& c : cChaves)
            if (c.Gravada && qstrcmp(c.Secao, secao) == 0)
                GravaChave(*this, ini, c);
    // Closes the change set opened above; the writes in between count on it to reach the file.
    ini.EndUpdate();
}

// Fills only what is still empty or zero, so values that LeArquivoINI took from the database or
// the defaults are kept. It changes the members as well as the file.
void TFuncoesPAF::CriaArquivoINIPadrao()
{
    if (gPortaECF.isEmpty())
        gPortaECF = QStringLiteral("003");
    if (gCaixa.isEmpty())
        gCaixa = QStringLiteral("001");
    if (gPathArqMenu.isEmpty())
        gPathArqMenu = QDir(ProgramFolder()).filePath(QStringLiteral("Menu Fiscal")) + QLatin1Char('/');
    // Written as 0 the decimals would cut every price to whole units at the next start.
    if (gDecimais == 0)
        gDecimais = 2;
    // Starts the file with a zero serial and a zero total, both scrambled by GravaArqINI like real
    // ones.
    GravaArqINI(QStringLiteral("0"), QStringLiteral("0,00"), QString(), 2);
}

void TFuncoesPAF::ZeraContadorCER()
{
    // Without this test the write could create a file holding this single key, and LeArquivoINI
    // would then no longer take its path for a missing file.
    if (!QFileInfo::exists(NomeArquivoINI()))
        return;
    sContaCER = 0;
    TIniFile(NomeArquivoINI()).WriteInteger("TEF", "CER", sContaCER);
}

void TFuncoesPAF::IncrementaContadorCER()
{
    if (!QFileInfo::exists(NomeArquivoINI()))
        return;
    // The new count is written at once, so it survives a restart: 4 in memory becomes 5 both there
    // and in the file. With no file neither changes.
    ++sContaCER;
    TIniFile(NomeArquivoINI()).WriteInteger("TEF", "CER", sContaCER);
}

// Opens the menu through Abre after setting sControleECFAtivo: 1 when the printer does not answer
// as on, 2 when it is on but the checks fail. When they pass, the value is left as it was. An
// empty Abre is allowed and just skips the opening.
void TFuncoesPAF::AbreMenuFiscal(const std::function<void()>& Abre, bool ApenasImpressoraLivre)
{
    if (gTipoDocFiscal != cDocECF) {
        // Outside ECF mode the control value is borrowed for as long as the menu is open, so the
        // earlier one is kept to be put back.
        const int trava = sControleECFAtivo;
        if (!VerificaImpressoraLigada())
            sControleECFAtivo = 1;
        // An error inside the menu must not leave the borrowed value behind, so it is restored on
        // this way out too before the error goes on to the caller.
        try {
            if (Abre)
                Abre();
        } catch (...) {
            sControleECFAtivo = trava;
            throw;
        }
        sControleECFAtivo = trava;
        return;
    }
    if (VerificaImpressoraLigada()) {
        QString mensagem;
        if (!VerificacoesPAFECF(mensagem)) {
            MessageDlg(mensagem, mtWarning, { mbOK });
            // In ECF mode the value is not put back afterwards, so it still holds once the menu
            // has closed.
            sControleECFAtivo = 2;
        }
    } else
        sControleECFAtivo = 1;
    // With the printer off its state is not asked for, and the menu opens even when a free printer
    // was requested. A printer that is on but busy keeps the menu shut.
    if (ApenasImpressoraLivre && sControleECFAtivo != 1 && EstadoECF() != TFscECFEstado::estLivre)
        return;
    if (Abre)
        Abre();
}

// Returns false on a mismatch that should stop the caller. The date and clock notices fill
// Mensagem but leave the result true, so text alone does not mean refusal. Mensagem is not cleared
// here; the caller passes it in empty.
bool TFuncoesPAF::VerificacoesPAFECF(QString& Mensagem)
{
    bool resultado = true;
    if (!QFileInfo::exists(NomeArquivoINI())) {
        Mensagem = QStringLiteral("Arquivo de configuração não encontrado. Verifique!");
        return false;
    }
    // Reread so that the comparison uses what the file holds now, not what was loaded at the
    // start.
    LeArquivoINI();

    if (gSerial.trimmed() != gDadosECF.Serial.trimmed()) {
        Mensagem = QStringLiteral("Serial do ECF não confere. Verifique!");
        resultado = false;
    } else if (std::abs(Round((StrToFloatDef(gGT, 0) - gDadosECF.GT) * 100)) <= 1) {
        // Reached when the two totals differ by at most one cent: 1500.25 against 1500.26 rounds
        // to 1 and passes, while 1500.27 rounds to 2 and goes to the comparison with the last Z
        // below.
        if (DateOf(gDadosECF.Data) != DataAtual()) {
            Mensagem = QStringLiteral("A Data ECF não confere. Verifique!");
        } else {
            // A printer clock more than a quarter of an hour off is worth a notice, not a refusal.
            const double diferenca = std::abs(double(TimeOf(Now())) - double(TimeOf(gDadosECF.Hora)));
            // Times are fractions of a day, so fifteen minutes is 15 / 1440, about 0.0104. A clock
            // 20 minutes off gives 0.0139 and brings the notice.
            if (diferenca > 15.0 / (24 * 60))
                Mensagem = QStringLiteral("A hora do ECF não confere. Verifique!");
        }
    } else {
        int crzBanco = 0, croBanco = 0, crzECF = 0, croECF = 0;
        double vbBanco = 0, vbECF = 0;
        // The lambda fills these values by reference and they are compared right after, so the
        // wait call has to finish running it before it returns.
        ComMensagemAguarde(QStringLiteral("Aguarde... GT Invalido. Conferindo dados do sistema!"), [&] {
            CapturaDadosUltimaZBanco(crzBanco, croBanco, vbBanco, gDadosECF.Serial);
            CapturaDadosUltimaZECF(crzECF, croECF, vbECF);
        });
        // A differing total is accepted when the last Z agrees on both sides: equal CRZ, equal
        // gross sales in whole cents, and a CRO in the database no higher than the printer's. CRO
        // 3 against 4 with CRZ 120 on both sides passes; 4 against 3 does not.
        if (croBanco <= croECF && crzBanco == crzECF && Round(vbBanco * 100) == Round(vbECF * 100)) {
            AtualizaINI(false);
        } else {
            Mensagem = QStringLiteral("O GT, CRO, CRZ ou Venda bruta não confere. Verifique!");
            resultado = false;
        }
    }

    if (gPosto && resultado) {
        // LeArquivoINI has just rebuilt the map, so an empty one means that no usable entry was
        // found for the nozzle records, or that there was no connection to count them.
        if (!gCdsBicos || gCdsBicos->IsEmpty()) {
            Mensagem = QStringLiteral("Não foi detectado a configuração dos bicos. Verifique!");
            return false;
        }
        const QString fim = QStringLiteral(", Não encontrada no cadastro. Verifique!");
        gCdsBicos->First();
        while (!gCdsBicos->Eof()) {
            const int bomba = gCdsBicos->FieldByName("BOMBA")->AsInteger();
            const QString bico = gCdsBicos->FieldByName("BICO")->AsString();
            const int tanque = gCdsBicos->FieldByName("TANQUE")->AsInteger();
            // The three tests run for each entry and do not stop at the first failure. Each
            // failure overwrites Mensagem, so the operator sees the last one found.
            if (!VerificaBombaCadastrada(bomba)) {
                Mensagem = QStringLiteral("Bomba número ") + QString::number(bomba) + fim;
                resultado = false;
            }
            if (!VerificaBicoCadastrado(bico)) {
                Mensagem = QStringLiteral("Bico número ") + bico + fim;
                resultado = false;
            }
            if (!VerificaTanqueCadastrado(tanque)) {
                Mensagem = QStringLiteral("Tanque número ") + QString::number(tanque) + fim;
                resultado = false;
            }
            gCdsBicos->Next();
        }
    }
    return resultado;
}

// Replaces the printer settings with those of the first row of config_pdv. It returns without
// touching them when there is no connection or no row, which is why LeArquivoINI sets the defaults
// beforehand.
void TFuncoesPAF::CapturaConfigECFBanco()
{
    if (!gConexao)
        return;
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add("select * from config_pdv");
    qry.Open();
    if (qry.IsEmpty())
        return;
    gPortaECF = qry.FieldByName("PORTA")->AsString();
    gModeloECF = qry.FieldByName("MODELO")->AsInteger();
    gBaudRateECF = qry.FieldByName("BAUDRATE")->AsInteger();
    gDataBitsECF = qry.FieldByName("DATABITS")->AsInteger();
    gParityECF = qry.FieldByName("PARITY")->AsInteger();
    gStopBitsECF = qry.FieldByName("STOPBITS")->AsInteger();
    gHandShakingECF = qry.FieldByName("HANDSHAKING")->AsInteger();
    // The two flow switches are stored as numbers: 0 is off and any other value is on.
    gHardFlowECF = qry.FieldByName("HARDFLOW")->AsInteger() != 0;
    gSoftFlowECF = qry.FieldByName("SOFTFLOW")->AsInteger() != 0;
}
