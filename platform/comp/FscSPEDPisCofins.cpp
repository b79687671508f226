/*
 * Keeps the EFD-Contribuições registers in one constant table and expands it, on first use, into
 * one hash per published layout code for the SPED core. The version choice COD_VER goes through
 * kCodigoDaVersao to a layout code, and that code decides the registers, the block list and the
 * text of the opening's version field, so the three agree. VersaoDoPeriodo goes the other way,
 * from a period to a version choice. COD_VER is checked at each of these lookups and not when it
 * is set, so a value out of range surfaces as an exception on first use.
 */
#include "platform/comp/FscSPEDPisCofins.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// One layout entry: the register, its level and the register above it, the published layout
// codes it holds for (first and last), and its fields after REG in the notation of CamposLeiaute.
struct TEntradaPC {
    // The register code becomes the key of the hash. Should a register ever need two entries,
    // their De and Ate ranges must not overlap, or the later one would replace the earlier in the
    // shared codes.
    const char* Reg;
    int Nivel;
    // Empty for levels 0 to 2. From level 3 down it names the register directly above: A170 (level
    // 4) names A100 (level 3), which names A010 (level 2).
    const char* Pai;
    // Both ends are inclusive. C175 runs from 3 to kUltimoCodigo, so the hashes of codes 1 and 2
    // do not contain it.
    int De;
    int Ate;
    // Plain text to the compiler: CamposLeiaute reads it only when the tables are built, on the
    // first lookup.
    const char* Campos;
};

// Serves both as the open end of the entries' ranges and as the number of hashes built. Raising it
// carries the entries that end in it into the new code, so a register whose fields change there
// needs its old range closed and a second entry opened. The new code can be chosen only once
// kCodigoDaVersao, kVersoes and VersaoDoPeriodo know it too.
constexpr int kUltimoCodigo = 3;

// clang-format off
constexpr TEntradaPC kLeiautePC[] = {
    { "0000", 0, "", 1, kUltimoCodigo, "COD_VER TIPO_ESCRIT IND_SIT_ESP NUM_REC_ANTERIOR DT_INI:D DT_FIN:D NOME CNPJ UF COD_MUN:N SUFRAMA IND_NAT_PJ IND_ATIV" },
    { "0001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "0100", 2, "", 1, kUltimoCodigo, "NOME CPF CRC CNPJ CEP END NUM COMPL BAIRRO FONE FAX EMAIL COD_MUN:N" },
    { "0110", 2, "", 1, kUltimoCodigo, "COD_INC_TRIB IND_APRO_CRED COD_TIPO_CONT IND_REG_CUM" },
    { "0140", 2, "", 1, kUltimoCodigo, "COD_EST NOME CNPJ UF IE COD_MUN:N IM SUFRAMA" },
    { "0150", 3, "0140", 1, kUltimoCodigo, "COD_PART NOME COD_PAIS CNPJ CPF IE COD_MUN:N SUFRAMA END NUM COMPL BAIRRO" },
    { "0190", 3, "0140", 1, kUltimoCodigo, "UNID DESCR" },
    { "0200", 3, "0140", 1, kUltimoCodigo, "COD_ITEM DESCR_ITEM COD_BARRA COD_ANT_ITEM UNID_INV TIPO_ITEM COD_NCM EX_IPI COD_GEN COD_LST ALIQ_ICMS:2?" },
    { "0500", 2, "", 1, kUltimoCodigo, "DT_ALT:D COD_NAT_CC IND_CTA NIVEL:N COD_CTA NOME_CTA COD_CTA_REF CNPJ_EST" },
    { "0990", 1, "", 1, kUltimoCodigo, "QTD_LIN_0:N" },

    { "A001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "A010", 2, "", 1, kUltimoCodigo, "CNPJ" },
    { "A100", 3, "A010", 1, kUltimoCodigo, "IND_OPER IND_EMIT COD_PART COD_SIT SER SUB NUM_DOC CHV_NFSE DT_DOC:D DT_EXE_SERV:D VL_DOC:2 IND_PGTO VL_DESC:2 VL_BC_PIS:2 VL_PIS:2 VL_BC_COFINS:2 VL_COFINS:2 VL_PIS_RET:2 VL_COFINS_RET:2 VL_ISS:2" },
    { "A170", 4, "A100", 1, kUltimoCodigo, "NUM_ITEM COD_ITEM DESCR_COMPL VL_ITEM:2 VL_DESC:2 NAT_BC_CRED IND_ORIG_CRED CST_PIS VL_BC_PIS:2 ALIQ_PIS:4 VL_PIS:2 CST_COFINS VL_BC_COFINS:2 ALIQ_COFINS:4 VL_COFINS:2 COD_CTA COD_CCUS" },
    { "A990", 1, "", 1, kUltimoCodigo, "QTD_LIN_A:N" },

    { "C001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "C010", 2, "", 1, kUltimoCodigo, "CNPJ IND_ESCRI" },
    { "C100", 3, "C010", 1, kUltimoCodigo, "IND_OPER IND_EMIT COD_PART COD_MOD COD_SIT SER NUM_DOC CHV_NFE DT_DOC:D DT_E_S:D VL_DOC:2 IND_PGTO VL_DESC:2 VL_ABAT_NT:2 VL_MERC:2 IND_FRT VL_FRT:2 VL_SEG:2 VL_OUT_DA:2 VL_BC_ICMS:2 VL_ICMS:2 VL_BC_ICMS_ST:2 VL_ICMS_ST:2 VL_IPI:2 VL_PIS:2 VL_COFINS:2 VL_PIS_ST:2 VL_COFINS_ST:2" },
    { "C170", 4, "C100", 1, kUltimoCodigo, "NUM_ITEM COD_ITEM DESCR_COMPL QTD:5 UNID VL_ITEM:2 VL_DESC:2 IND_MOV CST_ICMS CFOP COD_NAT VL_BC_ICMS:2 ALIQ_ICMS:2 VL_ICMS:2 VL_BC_ICMS_ST:2 ALIQ_ST:2 VL_ICMS_ST:2 IND_APUR CST_IPI COD_ENQ VL_BC_IPI:2 ALIQ_IPI:2 VL_IPI:2 CST_PIS VL_BC_PIS:2 ALIQ_PIS_PERC:4 QUANT_BC_PIS:3 ALIQ_PIS_R:4 VL_PIS:2 CST_COFINS VL_BC_COFINS:2 ALIQ_COFINS_PERC:4 QUANT_BC_COFINS:3 ALIQ_COFINS_R:4 VL_COFINS:2 COD_CTA" },
    // An NFC-e's analytical lines, from the validation program 2.09 (periods from September 2014).
    { "C175", 4, "C100", 3, kUltimoCodigo, "CFOP VL_OPR:2 VL_DESC:2 CST_PIS VL_BC_PIS:2 ALIQ_PIS:4 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 CST_COFINS VL_BC_COFINS:2 ALIQ_COFINS:4 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_CTA INFO_COMPL" },
    { "C180", 3, "C010", 1, kUltimoCodigo, "COD_MOD DT_DOC_INI:D DT_DOC_FIN:D COD_ITEM COD_NCM EX_IPI VL_TOT_ITEM:2" },
    { "C181", 4, "C180", 1, kUltimoCodigo, "CST_PIS CFOP VL_ITEM:2 VL_DESC:2 VL_BC_PIS:2 ALIQ_PIS:4 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 COD_CTA" },
    { "C185", 4, "C180", 1, kUltimoCodigo, "CST_COFINS CFOP VL_ITEM:2 VL_DESC:2 VL_BC_COFINS:2 ALIQ_COFINS:4 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_CTA" },
    { "C190", 3, "C010", 1, kUltimoCodigo, "COD_MOD DT_REF_INI:D DT_REF_FIN:D COD_ITEM COD_NCM EX_IPI VL_TOT_ITEM:2" },
    { "C191", 4, "C190", 1, kUltimoCodigo, "CNPJ_CPF_PART CST_PIS CFOP VL_ITEM:2 VL_DESC:2 VL_BC_PIS:2 ALIQ_PIS:4 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 COD_CTA" },
    { "C195", 4, "C190", 1, kUltimoCodigo, "CNPJ_CPF_PART CST_COFINS CFOP VL_ITEM:2 VL_DESC:2 VL_BC_COFINS:2 ALIQ_COFINS:4 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_CTA" },
    { "C490", 3, "C010", 1, kUltimoCodigo, "DT_DOC_INI:D DT_DOC_FIN:D COD_MOD" },
    { "C491", 4, "C490", 1, kUltimoCodigo, "COD_ITEM CST_PIS CFOP VL_ITEM:2 VL_BC_PIS:2 ALIQ_PIS:4 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 COD_CTA" },
    { "C495", 4, "C490", 1, kUltimoCodigo, "COD_ITEM CST_COFINS CFOP VL_ITEM:2 VL_BC_COFINS:2 ALIQ_COFINS:4 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_CTA" },
    // The CF-e SAT sales per device and day (the validation program takes them from May 2015).
    { "C860", 3, "C010", 1, kUltimoCodigo, "COD_MOD NR_SAT DT_DOC:D DOC_INI:N DOC_FIM:N" },
    { "C870", 4, "C860", 1, kUltimoCodigo, "COD_ITEM CFOP VL_ITEM:2 VL_DESC:2 CST_PIS VL_BC_PIS:2 ALIQ_PIS:4 VL_PIS:2 CST_COFINS VL_BC_COFINS:2 ALIQ_COFINS:4 VL_COFINS:2 COD_CTA" },
    { "C880", 4, "C860", 1, kUltimoCodigo, "COD_ITEM CFOP VL_ITEM:2 VL_DESC:2 CST_PIS QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 CST_COFINS QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_CTA" },
    { "C990", 1, "", 1, kUltimoCodigo, "QTD_LIN_C:N" },

    { "D001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "D990", 1, "", 1, kUltimoCodigo, "QTD_LIN_D:N" },

    { "F001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "F010", 2, "", 1, kUltimoCodigo, "CNPJ" },
    { "F500", 3, "F010", 1, kUltimoCodigo, "VL_REC_CAIXA:2 CST_PIS VL_DESC_PIS:2 VL_BC_PIS:2 ALIQ_PIS:4 VL_PIS:2 CST_COFINS VL_DESC_COFINS:2 VL_BC_COFINS:2 ALIQ_COFINS:4 VL_COFINS:2 COD_MOD CFOP:N COD_CTA INFO_COMPL" },
    { "F510", 3, "F010", 1, kUltimoCodigo, "VL_REC_CAIXA:2 CST_PIS VL_DESC_PIS:2 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 CST_COFINS VL_DESC_COFINS:2 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_MOD CFOP:N COD_CTA INFO_COMPL" },
    { "F525", 3, "F010", 1, kUltimoCodigo, "VL_REC:2 IND_REC CNPJ_CPF NUM_DOC COD_ITEM VL_REC_DET:2 CST_PIS CST_COFINS INFO_COMPL COD_CTA" },
    { "F550", 3, "F010", 1, kUltimoCodigo, "VL_REC_COMP:2 CST_PIS VL_DESC_PIS:2 VL_BC_PIS:2 ALIQ_PIS:4 VL_PIS:2 CST_COFINS VL_DESC_COFINS:2 VL_BC_COFINS:2 ALIQ_COFINS:4 VL_COFINS:2 COD_MOD CFOP:N COD_CTA INFO_COMPL" },
    { "F560", 3, "F010", 1, kUltimoCodigo, "VL_REC_COMP:2 CST_PIS VL_DESC_PIS:2 QUANT_BC_PIS:3 ALIQ_PIS_QUANT:4 VL_PIS:2 CST_COFINS VL_DESC_COFINS:2 QUANT_BC_COFINS:3 ALIQ_COFINS_QUANT:4 VL_COFINS:2 COD_MOD CFOP:N COD_CTA INFO_COMPL" },
    { "F990", 1, "", 1, kUltimoCodigo, "QTD_LIN_F:N" },

    // Financial institutions and the payroll contribution on revenue joined the layout with code 003.
    { "I001", 1, "", 3, kUltimoCodigo, "IND_MOV" },
    { "I990", 1, "", 3, kUltimoCodigo, "QTD_LIN_I:N" },

    { "M001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "M990", 1, "", 1, kUltimoCodigo, "QTD_LIN_M:N" },

    { "P001", 1, "", 3, kUltimoCodigo, "IND_MOV" },
    { "P990", 1, "", 3, kUltimoCodigo, "QTD_LIN_P:N" },

    { "1001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "1900", 2, "", 1, kUltimoCodigo, "CNPJ COD_MOD SER SUB_SER COD_SIT VL_TOT_REC:2 QUANT_DOC:N CST_PIS CST_COFINS CFOP:N INF_COMPL COD_CTA" },
    { "1990", 1, "", 1, kUltimoCodigo, "QTD_LIN_1:N" },

    { "9001", 1, "", 1, kUltimoCodigo, "IND_MOV" },
    { "9900", 2, "", 1, kUltimoCodigo, "REG_BLC QTD_REG_BLC:N" },
    { "9990", 1, "", 1, kUltimoCodigo, "QTD_LIN_9:N" },
    { "9999", 0, "", 1, kUltimoCodigo, "QTD_LIN:N" },
};
// clang-format on

// The published layout code of each version choice.
constexpr int kCodigoDaVersao[TFscSPEDPisCofins::kVersoes] = { 1, 2, 2, 3 };

// Guards each index into kCodigoDaVersao, since the setter keeps any value. The range in the
// message is fixed text and has to follow kVersoes when a version is added.
void VerificaVersaoPC(int codVer)
{
    if (codVer < 0 || codVer >= TFscSPEDPisCofins::kVersoes)
        throw EFscSPEDException(
            QStringLiteral("Versão do leiaute (COD_VER) fora do intervalo de 0 a 3: %1").arg(codVer));
}

// Returns a reference into a static array, so the hash outlives the writer that asked for it and
// is shared by all instances. Versions 1 and 2 get the very same hash, because both stand for code
// 2.
const QHash<QByteArray, TSPEDRegistroLeiaute>& TabelaPC(int codVer)
{
    // The initialiser runs once, on the first call, and the language makes concurrent first
    // callers wait for it. Later calls cost only the check and two index steps.
    static const std::array<QHash<QByteArray, TSPEDRegistroLeiaute>, kUltimoCodigo> tabelas = [] {
        std::array<QHash<QByteArray, TSPEDRegistroLeiaute>, kUltimoCodigo> t;
        // Walks the whole table once per code and copies in the entries whose range covers it.
        // I001 (3 to 3) goes only into t[2], while 0000 (1 to 3) goes into all three hashes.
        for (int codigo = 1; codigo <= kUltimoCodigo; ++codigo)
            for (const TEntradaPC& e : kLeiautePC)
                if (codigo >= e.De && codigo <= e.Ate)
                    t[size_t(codigo - 1)].insert(QByteArray(e.Reg),
                        TSPEDRegistroLeiaute {
                            QByteArray(e.Reg), e.Nivel, QByteArray(e.Pai), TFscSPEDCore::CamposLeiaute(e.Campos) });
        return t;
    }();
    // Must come before the index below, as a COD_VER of 4 or -1 would read outside
    // kCodigoDaVersao.
    VerificaVersaoPC(codVer);
    // Codes count from 1 and the array from 0: version 3 gives code 3 and so tabelas[2].
    return tabelas[size_t(kCodigoDaVersao[codVer] - 1)];
}

} // namespace

TFscSPEDPisCofins::TFscSPEDPisCofins(TComponent* AOwner)
    : TFscSPEDCore(AOwner)
{
}

// Works from the layout code, not from the version number: version 0 gives "001", versions 1 and 2
// both give "002" and version 3 gives "003".
QString TFscSPEDPisCofins::CodigoVersao(int codVer)
{
    VerificaVersaoPC(codVer);
    return QString::number(kCodigoDaVersao[codVer]).rightJustified(3, QLatin1Char('0'));
}

// CodigoLeiauteDoPeriodo settles which code is in force and refuses unsuitable periods by raising;
// what remains here is to turn the code back into a version choice.
int TFscSPEDPisCofins::VersaoDoPeriodo(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade)
{
    // The guide's version table (Tabela Versão do Leiaute of the Guia Prático EFD-Contribuições), up to
    // the last code this writer knows: 003 serves the periods from July 2012 to May 2018, code 004
    // those from June 2018.
    static const std::vector<TVigenciaLeiaute> vigencias = { { 1, 2011, 1, 1 }, { 2, 2012, 1, 1 }, { 3, 2012, 7, 1 } };
    // The date is the last day served. It closes the range of code 3, which the list above leaves
    // open because each of its rows holds only a starting date.
    const int codigo = CodigoLeiauteDoPeriodo(vigencias, EncodeDate(2018, 5, 31),
        QStringLiteral("SPED EFD-Contribuições"), Inicio, Fim, InicioOuFimDeAtividade);
    // Finds the first version with that code, so code 2 gives version 1 and never 2. March 2012
    // gives code 2 and version 1; July 2012 gives code 3 and version 3. Each code in vigencias
    // must also appear in kCodigoDaVersao, otherwise the result would be kVersoes, which is no
    // valid version.
    const int* versao = std::find(std::begin(kCodigoDaVersao), std::end(kCodigoDaVersao), codigo);
    return int(versao - std::begin(kCodigoDaVersao));
}

// Reads FCOD_VER afresh on each call, so a change of version takes effect at the next lookup; set
// it before adding the first register to keep one layout throughout.
const QHash<QByteArray, TSPEDRegistroLeiaute>& TFscSPEDPisCofins::Leiaute() const
{
    return TabelaPC(FCOD_VER);
}

// Derives the blocks from the table instead of comparing version numbers. P001 and I001 both start
// at code 3, so the presence of P001 answers for both blocks. Raises for a version out of range,
// like the other lookups.
QByteArray TFscSPEDPisCofins::Blocos() const
{
    return TabelaPC(FCOD_VER).contains("P001") ? QByteArrayLiteral("0ACDFIMP19") : QByteArrayLiteral("0ACDFM19");
}

// Fills only the version field of the opening, for example "002" for a COD_VER of 1. The value is
// the published code, not the setting itself.
void TFscSPEDPisCofins::PreencheAbertura(TRegistroSPED& r0000) const
{
    r0000.SetTexto("COD_VER", CodigoVersao(FCOD_VER));
}
