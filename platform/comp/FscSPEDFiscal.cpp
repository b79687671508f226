/*
 * Supplies the shared SPED writer with the layouts of the EFD ICMS/IPI: which registers exist
 * under each published code, their nesting and their fields. One constant table, whose rows carry
 * a range of codes, is expanded on first use into a hash of registers per version. The class's
 * overrides answer the writer from that hash, according to the version held in FCOD_VER, which
 * counts from 0 while the published codes count from 1. A caller gets that number from
 * VersaoDoPeriodo, and it has to stay the same while a file is being written, since registers,
 * block order and the opening's version text all depend on it.
 */
#include "platform/comp/FscSPEDFiscal.h"

#include <array>

namespace {

// One layout entry: the register, its level and the register above it, the published codes it
// holds for (first and last), and its fields after REG. A field is text unless marked: ":N"
// integer, ":D" date, ":<d>" value with d decimals, ":<d>?" such a value left empty when unset.
struct TEntradaEFD {
    const char* Reg;
    // The parent named in Pai sits exactly one level up: C425 at level 5 hangs from C420 at 4,
    // that from C405 at 3, and that from C400 at 2. Rows of level 2 and below name no parent, so
    // Pai is an empty text there, not null.
    int Nivel;
    const char* Pai;
    // Both ends are inclusive and are published codes, not FCOD_VER indexes. Rows that share a Reg
    // need ranges that do not overlap, as E116 has with 1 to 3 and 4 to kUltimo; on an overlap the
    // later row would silently replace the earlier one in the hash.
    int De;
    int Ate;
    // The order of the names is the order of the fields in the written line, which carries no
    // names, so moving one changes the file. When a field exists only under some codes the row is
    // split, as H010 is at code 9 for VL_ITEM_IR. The names are also the keys by which the
    // register's setters find a field.
    const char* Campos;
};

// The highest published code the table knows. Rows ending in kUltimo extend to a new code as soon
// as this is raised, so a register that changes under that code needs its old row closed at the
// previous one first. The validity list in VersaoDoPeriodo, its closing date and the range quoted
// in VerificaVersaoEFD's message are separate and have to follow.
constexpr int kUltimo = 10;

// clang-format off
constexpr TEntradaEFD kLeiauteEFD[] = {
    { "0000", 0, "", 1, kUltimo, "COD_VER COD_FIN:N DT_INI:D DT_FIN:D NOME CNPJ CPF UF IE COD_MUN:N IM SUFRAMA IND_PERFIL IND_ATIV:N" },
    { "0001", 1, "", 1, kUltimo, "IND_MOV" },
    { "0005", 2, "", 1, kUltimo, "FANTASIA CEP END NUM COMPL BAIRRO FONE FAX EMAIL" },
    { "0100", 2, "", 1, kUltimo, "NOME CPF CRC CNPJ CEP END NUM COMPL BAIRRO FONE FAX EMAIL COD_MUN:N" },
    { "0150", 2, "", 1, kUltimo, "COD_PART NOME COD_PAIS CNPJ CPF IE COD_MUN:N SUFRAMA END NUM COMPL BAIRRO" },
    { "0190", 2, "", 1, kUltimo, "UNID DESCR" },
    { "0200", 2, "", 1, kUltimo, "COD_ITEM DESCR_ITEM COD_BARRA COD_ANT_ITEM UNID_INV TIPO_ITEM COD_NCM EX_IPI COD_GEN COD_LST ALIQ_ICMS:2?" },
    { "0300", 2, "", 1, kUltimo, "COD_IND_BEM IDENT_MERC:N DESCR_ITEM COD_PRNC COD_CTA NR_PARC:N" },
    { "0305", 3, "0300", 1, kUltimo, "COD_CCUS FUNC VIDA_UTIL:N" },
    { "0500", 2, "", 1, kUltimo, "DT_ALT:D COD_NAT_CC IND_CTA NIVEL COD_CTA NOME_CTA" },
    { "0600", 2, "", 1, kUltimo, "DT_ALT:D COD_CCUS CCUS" },
    { "0990", 1, "", 1, kUltimo, "QTD_LIN_0:N" },

    { "C001", 1, "", 1, kUltimo, "IND_MOV" },
    // A cancelled or denied own note keeps only its key fields: every value is empty unless set.
    { "C100", 2, "", 1, kUltimo, "IND_OPER IND_EMIT COD_PART COD_MOD COD_SIT SER NUM_DOC CHV_NFE DT_DOC:D DT_E_S:D VL_DOC:2? IND_PGTO VL_DESC:2? VL_ABAT_NT:2? VL_MERC:2? IND_FRT VL_FRT:2? VL_SEG:2? VL_OUT_DA:2? VL_BC_ICMS:2? VL_ICMS:2? VL_BC_ICMS_ST:2? VL_ICMS_ST:2? VL_IPI:2? VL_PIS:2? VL_COFINS:2? VL_PIS_ST:2? VL_COFINS_ST:2?" },
    { "C170", 3, "C100", 1, kUltimo, "NUM_ITEM COD_ITEM DESCR_COMPL QTD:5 UNID VL_ITEM:2 VL_DESC:2 IND_MOV CST_ICMS CFOP COD_NAT VL_BC_ICMS:2 ALIQ_ICMS:2 VL_ICMS:2 VL_BC_ICMS_ST:2 ALIQ_ST:2 VL_ICMS_ST:2 IND_APUR CST_IPI COD_ENQ VL_BC_IPI:2 ALIQ_IPI:2 VL_IPI:2 CST_PIS VL_BC_PIS:2 ALIQ_PIS:4 QUANT_BC_PIS:3? ALIQ_PIS_QUANT:4? VL_PIS:2 CST_COFINS VL_BC_COFINS:2 ALIQ_COFINS:4 QUANT_BC_COFINS:3? ALIQ_COFINS_QUANT:4? VL_COFINS:2 COD_CTA" },
    { "C171", 4, "C170", 1, kUltimo, "NUM_TANQUE QTDE:3" },
    { "C190", 3, "C100", 1, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 VL_BC_ICMS_ST:2 VL_ICMS_ST:2 VL_RED_BC:2 VL_IPI:2 COD_OBS" },
    { "C300", 2, "", 1, kUltimo, "COD_MOD SER SUB NUM_DOC_INI NUM_DOC_FIN DT_DOC:D VL_DOC:2 VL_PIS:2 VL_COFINS:2 COD_CTA" },
    { "C310", 3, "C300", 1, kUltimo, "NUM_DOC_CANC" },
    { "C320", 3, "C300", 1, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 VL_RED_BC:2 COD_OBS" },
    { "C321", 4, "C320", 1, kUltimo, "COD_ITEM QTD:3 UNID VL_ITEM:2 VL_DESC:2 VL_BC_ICMS:2 VL_ICMS:2 VL_PIS:2 VL_COFINS:2" },
    { "C350", 2, "", 1, kUltimo, "SER SUB_SER NUM_DOC DT_DOC:D CNPJ_CPF VL_MERC:2 VL_DOC:2 VL_DESC:2 VL_PIS:2 VL_COFINS:2 COD_CTA" },
    { "C370", 3, "C350", 1, kUltimo, "NUM_ITEM COD_ITEM QTD:3 UNID VL_ITEM:2 VL_DESC:2" },
    { "C390", 3, "C350", 1, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 VL_RED_BC:2 COD_OBS" },
    { "C400", 2, "", 1, kUltimo, "COD_MOD ECF_MOD ECF_FAB ECF_CX:N" },
    { "C405", 3, "C400", 1, kUltimo, "DT_DOC:D CRO:N CRZ:N NUM_COO_FIN:N GT_FIN:2 VL_BRT:2" },
    { "C410", 4, "C405", 1, kUltimo, "VL_PIS:2 VL_COFINS:2" },
    { "C420", 4, "C405", 1, kUltimo, "COD_TOT_PAR VLR_ACUM_TOT:2 NR_TOT:N DESCR_NR_TOT" },
    { "C425", 5, "C420", 1, kUltimo, "COD_ITEM QTD:3 UNID VL_ITEM:2 VL_PIS:2 VL_COFINS:2" },
    { "C460", 4, "C405", 1, kUltimo, "COD_MOD COD_SIT NUM_DOC DT_DOC:D VL_DOC:2 VL_PIS:2 VL_COFINS:2 CPF_CNPJ NOM_ADQ" },
    { "C470", 5, "C460", 1, kUltimo, "COD_ITEM QTD:3 QTD_CANC:3 UNID VL_ITEM:2 CST_ICMS CFOP ALIQ_ICMS:2 VL_PIS:2 VL_COFINS:2" },
    { "C490", 4, "C405", 1, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 COD_OBS" },
    // The CF-e SAT registers from code 004 (periods from January 2011): the layout of guide 2.0.4,
    // the first after the CF-e was created (Ajuste SINIEF 11/2010). A cancelled CF-e keeps only its
    // key fields, and PIS and COFINS stay empty for a shop that files the EFD-Contribuições.
    { "C800", 2, "", 4, kUltimo, "COD_MOD COD_SIT NUM_CFE:N DT_DOC:D VL_CFE:2? VL_PIS:2? VL_COFINS:2? CNPJ_CPF NR_SAT CHV_CFE VL_DESC:2? VL_MERC:2? VL_OUT_DA:2? VL_ICMS:2? VL_PIS_ST:2? VL_COFINS_ST:2?" },
    { "C850", 3, "C800", 4, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 COD_OBS" },
    { "C860", 2, "", 4, kUltimo, "COD_MOD NR_SAT DT_DOC:D DOC_INI:N DOC_FIM:N" },
    { "C890", 3, "C860", 4, kUltimo, "CST_ICMS CFOP ALIQ_ICMS:2 VL_OPR:2 VL_BC_ICMS:2 VL_ICMS:2 COD_OBS" },
    { "C990", 1, "", 1, kUltimo, "QTD_LIN_C:N" },

    { "D001", 1, "", 1, kUltimo, "IND_MOV" },
    { "D990", 1, "", 1, kUltimo, "QTD_LIN_D:N" },

    { "E001", 1, "", 1, kUltimo, "IND_MOV" },
    { "E100", 2, "", 1, kUltimo, "DT_INI:D DT_FIN:D" },
    { "E110", 3, "E100", 1, kUltimo, "VL_TOT_DEBITOS:2 VL_AJ_DEBITOS:2 VL_TOT_AJ_DEBITOS:2 VL_ESTORNOS_CRED:2 VL_TOT_CREDITOS:2 VL_AJ_CREDITOS:2 VL_TOT_AJ_CREDITOS:2 VL_ESTORNOS_DEB:2 VL_SLD_CREDOR_ANT:2 VL_SLD_APURADO:2 VL_TOT_DED:2 VL_ICMS_RECOLHER:2 VL_SLD_CREDOR_TRANSPORTAR:2 DEB_ESP:2" },
    // The reference month of the obligations joined the layout with code 004 (January 2011).
    { "E116", 4, "E110", 1, 3, "COD_OR VL_OR:2 DT_VCTO:D COD_REC NUM_PROC IND_PROC PROC TXT_COMPL" },
    { "E116", 4, "E110", 4, kUltimo, "COD_OR VL_OR:2 DT_VCTO:D COD_REC NUM_PROC IND_PROC PROC TXT_COMPL MES_REF" },
    { "E200", 2, "", 1, kUltimo, "UF DT_INI:D DT_FIN:D" },
    { "E210", 3, "E200", 1, kUltimo, "IND_MOV_ST VL_SLD_CRED_ANT_ST:2 VL_DEVOL_ST:2 VL_RESSARC_ST:2 VL_OUT_CRED_ST:2 VL_AJ_CREDITOS_ST:2 VL_RETENCAO_ST:2 VL_OUT_DEB_ST:2 VL_AJ_DEBITOS_ST:2 VL_SLD_DEV_ANT_ST:2 VL_DEDUCOES_ST:2 VL_ICMS_RECOL_ST:2 VL_SLD_CRED_ST_TRANSPORTAR:2 DEB_ESP_ST:2" },
    { "E250", 4, "E210", 1, 3, "COD_OR VL_OR:2 DT_VCTO:D COD_REC NUM_PROC IND_PROC PROC TXT_COMPL" },
    { "E250", 4, "E210", 4, kUltimo, "COD_OR VL_OR:2 DT_VCTO:D COD_REC NUM_PROC IND_PROC PROC TXT_COMPL MES_REF" },
    { "E500", 2, "", 1, kUltimo, "IND_APUR DT_INI:D DT_FIN:D" },
    { "E510", 3, "E500", 1, kUltimo, "CFOP CST_IPI VL_CONT_IPI:2 VL_BC_IPI:2 VL_IPI:2" },
    { "E520", 3, "E500", 1, kUltimo, "VL_SD_ANT_IPI:2 VL_DEB_IPI:2 VL_CRED_IPI:2 VL_OD_IPI:2 VL_OC_IPI:2 VL_SC_IPI:2 VL_SD_IPI:2" },
    { "E990", 1, "", 1, kUltimo, "QTD_LIN_E:N" },

    // The CIAP control was remodelled from code 004 (periods from 2011).
    { "G001", 1, "", 1, kUltimo, "IND_MOV" },
    { "G110", 2, "", 1, 3, "MODO_CIAP SALDO_IN_ICMS:2 SALDO_FN_ICMS:2 SOM_PARC:2 VL_TRIB_EXP:2 VL_TOTAL:2 IND_PER_SAI:8 ICMS_APROP:2" },
    { "G110", 2, "", 4, kUltimo, "DT_INI:D DT_FIN:D SALDO_IN_ICMS:2 SOM_PARC:2 VL_TRIB_EXP:2 VL_TOTAL:2 IND_PER_SAI:8 ICMS_APROP:2 SOM_ICMS_OC:2" },
    { "G125", 3, "G110", 1, 3, "COD_IND_BEM DT_MOV:D TIPO_MOV VL_IMOB_ICMS_OP:2 VL_IMOB_ICMS_ST:2 VL_IMOB_ICMS_FRT:2 VL_IMOB_ICMS_DIF:2 NUM_PARC:N VL_PARC_PASS:2 VL_PARC_APROP:2" },
    { "G125", 3, "G110", 4, kUltimo, "COD_IND_BEM DT_MOV:D TIPO_MOV VL_IMOB_ICMS_OP:2 VL_IMOB_ICMS_ST:2 VL_IMOB_ICMS_FRT:2 VL_IMOB_ICMS_DIF:2 NUM_PARC:N VL_PARC_PASS:2" },
    { "G130", 4, "G125", 1, kUltimo, "IND_EMIT COD_PART COD_MOD SERIE NUM_DOC CHV_NFE_CTE DT_DOC:D" },
    { "G140", 5, "G130", 1, kUltimo, "NUM_ITEM COD_ITEM" },
    { "G990", 1, "", 1, kUltimo, "QTD_LIN_G:N" },

    // The inventory's reason from code 005 (2012), the value for income tax from code 009 (2015).
    { "H001", 1, "", 1, kUltimo, "IND_MOV" },
    { "H005", 2, "", 1, 4, "DT_INV:D VL_INV:2" },
    { "H005", 2, "", 5, kUltimo, "DT_INV:D VL_INV:2 MOT_INV" },
    { "H010", 3, "H005", 1, 8, "COD_ITEM UNID QTD:3 VL_UNIT:6 VL_ITEM:2 IND_PROP COD_PART TXT_COMPL COD_CTA" },
    { "H010", 3, "H005", 9, kUltimo, "COD_ITEM UNID QTD:3 VL_UNIT:6 VL_ITEM:2 IND_PROP COD_PART TXT_COMPL COD_CTA VL_ITEM_IR:2" },
    { "H990", 1, "", 1, kUltimo, "QTD_LIN_H:N" },

    // Block K is in the file from code 009 (2015).
    { "K001", 1, "", 9, kUltimo, "IND_MOV" },
    { "K990", 1, "", 9, kUltimo, "QTD_LIN_K:N" },

    // The register of the block's obligations from code 006 (July 2012).
    { "1001", 1, "", 1, kUltimo, "IND_MOV" },
    { "1010", 2, "", 6, kUltimo, "IND_EXP IND_CCRF IND_COMB IND_USINA IND_VA IND_EE IND_CART IND_FORM IND_AER" },
    { "1300", 2, "", 1, kUltimo, "COD_ITEM DT_FECH:D ESTQ_ABERT:3 VOL_ENTR:3 VOL_DISP:3 VOL_SAIDAS:3 ESTQ_ESCR:3 VAL_AJ_PERDA:3 VAL_AJ_GANHO:3 FECH_FISICO:3" },
    { "1310", 3, "1300", 1, kUltimo, "NUM_TANQUE ESTQ_ABERT:3 VOL_ENTR:3 VOL_DISP:3 VOL_SAIDAS:3 ESTQ_ESCR:3 VAL_AJ_PERDA:3 VAL_AJ_GANHO:3 FECH_FISICO:3" },
    { "1320", 4, "1310", 1, kUltimo, "NUM_BICO NR_INTERV MOT_INTERV NOM_INTERV CNPJ_INTERV CPF_INTERV VAL_FECHA:3 VAL_ABERT:3 VOL_AFERI:3 VOL_VENDAS:3" },
    { "1350", 2, "", 1, kUltimo, "SERIE FABRICANTE MODELO TIPO_MEDICAO" },
    { "1360", 3, "1350", 1, kUltimo, "NUM_LACRE DT_APLICACAO:D" },
    { "1370", 3, "1350", 1, kUltimo, "NUM_BICO COD_ITEM NUM_TANQUE" },
    { "1990", 1, "", 1, kUltimo, "QTD_LIN_1:N" },

    { "9001", 1, "", 1, kUltimo, "IND_MOV" },
    { "9900", 2, "", 1, kUltimo, "REG_BLC QTD_REG_BLC:N" },
    { "9990", 1, "", 1, kUltimo, "QTD_LIN_9:N" },
    { "9999", 0, "", 1, kUltimo, "QTD_LIN:N" },
};
// clang-format on

const QHash<QByteArray, TSPEDRegistroLeiaute>& TabelaEFD(int codVer)
{
    // Built once, on the first call, for all versions together, so the field texts are not parsed
    // again for each register. The hashes are constant afterwards, which keeps the address of an
    // entry valid for the rest of the run; a TRegistroSPED holds its layout by pointer and relies
    // on that.
    static const std::array<QHash<QByteArray, TSPEDRegistroLeiaute>, TFscSPEDFiscal::kVersoes> tabelas = [] {
        std::array<QHash<QByteArray, TSPEDRegistroLeiaute>, TFscSPEDFiscal::kVersoes> t;
        // v is the index and v + 1 the published code compared with the row's range. Index 2 is
        // code 3 and takes the E116 without MES_REF; index 3 is code 4 and takes the one with it.
        for (int v = 0; v < TFscSPEDFiscal::kVersoes; ++v)
            for (const TEntradaEFD& e : kLeiauteEFD)
                if (v + 1 >= e.De && v + 1 <= e.Ate)
                    t[size_t(v)].insert(QByteArray(e.Reg),
                        TSPEDRegistroLeiaute {
                            QByteArray(e.Reg), e.Nivel, QByteArray(e.Pai), TFscSPEDCore::CamposLeiaute(e.Campos) });
        return t;
    }();
    // The array is indexed without a bounds check, and a negative number would turn into a huge
    // index, so callers run VerificaVersaoEFD first.
    return tabelas[size_t(codVer)];
}

// The name shown to the operator, kept in one place so that both period checks below refuse with
// the same wording.
QString NomeArquivoEFD()
{
    return QStringLiteral("SPED EFD ICMS/IPI");
}

// Raises for an index outside the tables. It is called before each lookup because FCOD_VER may
// hold a number that no table serves.
void VerificaVersaoEFD(int codVer)
{
    if (codVer < 0 || codVer >= TFscSPEDFiscal::kVersoes)
        throw EFscSPEDException(
            QStringLiteral("Versão do leiaute (COD_VER) fora do intervalo de 0 a 9: %1").arg(codVer));
}

} // namespace

TFscSPEDFiscal::TFscSPEDFiscal(TComponent* AOwner)
    : TFscSPEDCore(AOwner)
{
}

QString TFscSPEDFiscal::CodigoVersao(int codVer)
{
    VerificaVersaoEFD(codVer);
    // The code is three digits with leading zeros: index 0 gives "001" and index 9 gives "010".
    return QString::number(codVer + 1).rightJustified(3, QLatin1Char('0'));
}

int TFscSPEDFiscal::VersaoDoPeriodo(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade)
{
    // The guide's version table: one code a year, 2012 split at July.
    static const std::vector<TVigenciaLeiaute> vigencias
        = { { 1, 2008, 1, 1 }, { 2, 2009, 1, 1 }, { 3, 2010, 1, 1 }, { 4, 2011, 1, 1 }, { 5, 2012, 1, 1 },
              { 6, 2012, 7, 1 }, { 7, 2013, 1, 1 }, { 8, 2014, 1, 1 }, { 9, 2015, 1, 1 }, { 10, 2016, 1, 1 } };
    // Ties the table's last code to the number of versions, so that neither can be raised alone.
    // The list above is not covered by this check: a code added only there would yield an index
    // that VerificaVersaoEFD refuses.
    static_assert(kUltimo == kVersoes);
    // The code in force on the first day decides, then 1 is taken off to get the index. March 2012
    // finds code 5 and returns 4; August 2012 finds code 6 and returns 5. A period starting before
    // 2008 or ending after 2016 raises instead of falling back to the nearest layout.
    return CodigoLeiauteDoPeriodo(
               vigencias, EncodeDate(2016, 12, 31), NomeArquivoEFD(), Inicio, Fim, InicioOuFimDeAtividade)
        - 1;
}

QString TFscSPEDFiscal::PeriodoRecusado(TDateTime Inicio, TDateTime Fim, bool InicioOuFimDeAtividade)
{
    // Judges only the shape of the period, as no list of codes is passed. An empty answer
    // therefore does not promise a layout: a whole month of 2017 still raises in VersaoDoPeriodo.
    return PeriodoMensalRecusado(NomeArquivoEFD(), Inicio, Fim, InicioOuFimDeAtividade);
}

const QHash<QByteArray, TSPEDRegistroLeiaute>& TFscSPEDFiscal::Leiaute() const
{
    VerificaVersaoEFD(FCOD_VER);
    return TabelaEFD(FCOD_VER);
}

QByteArray TFscSPEDFiscal::Blocos() const
{
    VerificaVersaoEFD(FCOD_VER);
    // Block K is listed only when the table has its opening register, which is the case for
    // indexes 8 and 9, so the letters cannot disagree with the rows. The writer remembers the open
    // block as a position in this text: block 1 is at position 7 with K and at 6 without it, so
    // crossing that border in the middle of a file would make the stored position mean another
    // block.
    return TabelaEFD(FCOD_VER).contains("K001") ? QByteArrayLiteral("0CDEGHK19") : QByteArrayLiteral("0CDEGH19");
}

void TFscSPEDFiscal::PreencheAbertura(TRegistroSPED& r0000) const
{
    // COD_VER is a text field in the 0000 row, which is what keeps the leading zeros of "010". The
    // other fields of the opening are left as they are.
    r0000.SetTexto("COD_VER", CodigoVersao(FCOD_VER));
}
