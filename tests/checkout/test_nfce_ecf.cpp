// An order's NFC-e on the virtual fiscal printer's roll: the note's text receipt as a management
// report, and a pending order re-issued as a coupon with its state programme lines.
#include "app/uModulosDados.h"
#include "checkout/uDmPelgrum_NFCeECF.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscECF.h"
#include "tests/support/TelaVendaTeste.h"

#include <functional>

namespace {

// The access key stored in the order's CHAVE_NFE. The receipt must print it unchanged on the line
// after "CHAVE DE ACESSO", the title whose absence the refusal test also looks for.
const char kChaveTexto[] = "35261212345678000195650010000000011000000070";

// Fixture with one company, one customer, one product and a virtual printer writing its roll to a
// file. A test calls Pedido() to write order 40, runs a function of nfceecf on it, then compares
// the text added to the roll and the rows left in the database.
class NFCeECF : public TelaVendaTeste {
protected:
    // Everything the expected texts depend on is set here for each test, so a case that changes
    // the printer settings, the environment or the auxiliary state does not reach the next test.
    void SetUp() override
    {
        TelaVendaTeste::SetUp();
        Executa("delete from CONTROLEDOCECF");
        FFsc.Instala(CriaDmFsc());
        // The printer's cash, kept in the terminal file that each coupon reads again.
        Dm()->PAFECF->gDINHEIRO = QStringLiteral("01");
        // The printer's files go into the test's own folder. The cash index has to be set before
        // this call, as the coupon takes it from the terminal file and not from memory.
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
        TDmPelgrum* dm = Dm();
        // Printed as it stands on the receipt's "MD-5:" line.
        dm->PAFECF->gMD5 = QStringLiteral("0123456789ABCDEF");
        dm->PAFECF->gMascaraDec = QStringLiteral("###,##0.00");
        dm->PAFECF->gDecimais = 2;
        // With both state overrides empty, the company's own UF decides. The tests rely on it for
        // the SP consultation address and for the programme lines of each state.
        dm->PAFECF->gUFAlternada.clear();
        dm->sUFWSAux.clear();
        // 1 is homologation, which adds the "Sem valor fiscal." lines to the receipt; the cases
        // with 0 expect none.
        dm->sAmbiente = 1;
    }

    // The screen goes first, then the modules. Left to the destructors, FFsc, a member of this
    // class, would go before the inherited Tela and FDm.
    void TearDown() override
    {
        Tela.reset();
        FDm.Libera();
        FFsc.Libera();
        TelaVendaTeste::TearDown();
    }

    void Cadastros() override
    {
        // The row with ID 1 is replaced, not added to, so the insert below cannot clash with a
        // company already registered.
        Executa("delete from EMPRESA where ID = 1");
        // The spaces around the CNPJ and the IE and after the street are deliberate data: the
        // receipt must show "CNPJ: 12345678000195 - IE: 110042490114" and "RUA DAS FLORES, 100"
        // without them.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, CRT, UF, ENDERECO, NUMERO, BAIRRO, "
                "CIDADE, COD_MUNICIPIO, CEP) values (1, 'EMPRESA TESTE', ' 12345678000195 ', ' 110042490114 ', 0, "
                "'SP', 'RUA DAS FLORES ', '100', 'CENTRO', 'SAO PAULO', '3550308', '01001-000')");
        Executa("insert into CONTATO (ID, ATIVO, NOME, CNPJ_CPF) values (2, 'S', 'JOSE DA SILVA', '123.456.789-09')");
        // Sold in fractions and taxed at 7%, hence quantity 1,500 and "T7,00%" on the coupon. The
        // re-issued coupon prints this product's name, "PRODUTO 12", while the receipt prints the
        // description kept in the order's item.
        Produto(12, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, A_GRANEL",
            "'0000000000012', 2.5, 'UN', 'S', 2, 7, 'N'");
    }

    // Order 40 of customer 2 authorised (the item's unit is a three-character column): a long-named item of 1.5
    // x 10.00, a cancelled one and a cheap one, paid in cash (1.50 change) and by card (0.50 change).
    void Pedido(const char* cnpjcpf = "")
    {
        // The amounts agree with the items: 15.00 + 2.50 = 17.50 without the cancelled 5.00, and
        // 17.50 - 1.00 + 0.25 = 16.75. The delivery time (09:08:07) and the authorisation time
        // (09:08:30) differ so that the receipt shows which one each line took. Times carry the
        // date 1899-12-30, day zero of a TDateTime.
        Executa(QStringLiteral(
            "insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, ID_FORMAPAG, TIPODOC, "
            "CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, DATA_ENTREGA, HORA_ENTREGA, VALOR, DESCONTO, ACRESCIMO, "
            "VALOR_TOTAL, VALOR_CARGA_TRIB, VAL_CARGA_FED, VAL_CARGA_EST, VAL_CARGA_MUN, NUMERO_DOC, CHAVE_NFE, "
            "PROTOCOLO_NFE, DATA_AUTORIZA, HORA_AUTORIZA, CNPJCPF, CLIENTE, END_ENTREGA, NUM_END_ENTREGA, "
            "BAIRRO_END_ENTREGA, CID_END_ENTREGA, UF_END_ENTREGA, CEP_END_ENTREGA) values (40, 1, 2, 2, 11, 3, 4, "
            "'N', 'N', 0, '2026-12-10', '2026-12-10', '1899-12-30 09:08:07', 17.5, 1, 0.25, 16.75, 3.1, 1.2, 1.9, 0, "
            "'000001', '%1', '135260000000001', '2026-12-10', '1899-12-30 09:08:30', '%2', 'JOSE DA SILVA', "
            "'RUA B', '12', 'VILA', 'CAMPINAS', 'SP', '13000-000')")
                    .arg(QLatin1String(kChaveTexto), QLatin1String(cnpjcpf)));
        // Each string fills the first eight columns of the insert below, from ID to EAN13; the
        // order, the product, the zero adjustments and the unit are the same for all three.
        const char* itens[] = {
            "41, 1, 'PRODUTO DE NOME MUITO COMPRIDO QUE PASSA', 1.5, 10, 15, 'N', '0000000000012'",
            "42, 2, 'PRODUTO CANCELADO', 1, 5, 5, 'S', '0000000000012'",
            "43, 3, 'BALA', 1, 2.5, 2.5, 'N', '0000000000012'",
        };
        for (const char* i : itens)
            Executa(
                QStringLiteral("insert into PEDIDO_ITENS (ID, NUM_ITEM, DESCRICAO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "CANCELADO, EAN13, IDPEDIDO, IDPRODUTO, DESCONTO, ACRESCIMO, UNIDADE) values (%1, 40, "
                               "12, 0, 0, 'UN')")
                    .arg(QLatin1String(i)));
        // The receipt prints each payment's VALOR on its own line but adds up the change of both:
        // 1.50 + 0.50 gives "Valor do troco..:       2,00".
        Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, TROCO, DESCONTO, "
                "DESCRICAO, CONFIRMADO, VINCULAR) values (44, 40, 1, 0, 10, 1.5, 0, 'DINHEIRO', 'N', 'N')");
        Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, VALOR, TROCO, DESCONTO, "
                "DESCRICAO, CONFIRMADO, VINCULAR) values (45, 40, 1, 0, 7.5, 0.5, 0, 'DINHEIRO', 'N', 'N')");
    }

    // The whole roll as text, empty when the file cannot be opened. The tests take its length
    // before an operation and read only what comes after it, since the roll keeps what earlier
    // cases printed.
    QString Bobina() const
    {
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    // Set by SetUp and not deleted here. The tests use it to find the roll, read the printer's
    // state and switch the printer off.
    TFscECF* ECF = nullptr;
};

// The receipt's separator, 48 columns wide. The centred title lines are padded with spaces to the
// same width.
const QString kSep(48, '-');

TEST_F(NFCeECF, TextReceiptLineByLine)
{
    // One receipt: the settings that vary, then the two parts of the expected text that follow
    // from them, the consumer's lines and the consultation address.
    struct Caso {
        const char* nome;
        int ambiente;
        const char* cnpjcpf;
        const char* ufAux;
        QStringList consumidor;
        QString endereco;
    };
    // The company stays in SP throughout. An empty auxiliary state gives the SP address, while AM
    // and RS give their own, so the auxiliary state wins over the company's.
    const Caso casos[] = {
        { "homologation, unidentified", 1, "", "", { QString::fromUtf8("CONSUMIDOR NÃO IDENTIFICADO") },
            "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica" },
        // The placeholder of the unidentified consumer names nobody.
        { "placeholder", 0, "11111111111", "AM", { QString::fromUtf8("CONSUMIDOR NÃO IDENTIFICADO") },
            "http://www.sefaz.am.gov.br/nfce/consulta" },
        { "production, identified", 0, "123.456.789-09", "RS",
            { "CPF/CNPJ: 123.456.789-09", "JOSE DA SILVA", "RUA B, 12 - VILA", "CAMPINAS - SP - CEP:13000-000" },
            "http://www.sefaz.rs.gov.br/nfce/consulta" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The order's rows have fixed IDs, so the ones of the previous case must go before
        // Pedido() inserts them again.
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Pedido(c.cnpjcpf);
        Dm()->sAmbiente = c.ambiente;
        Dm()->sUFWSAux = QString::fromLatin1(c.ufAux);

        // The long description is cut after 29 characters, at "COMPRID". The cancelled item is
        // neither listed nor counted, so the total of items is 2. The taxes are 3.10 on 17.50
        // brought to the 16.75 charged: 3.10 x 16.75 / 17.50 = 2.967, printed 2,97.
        QStringList esperado = { "EMPRESA TESTE", "CNPJ: 12345678000195 - IE: 110042490114",
            "RUA DAS FLORES, 100 - CENTRO", "SAO PAULO - SP", kSep, "        DANFE NFC-e Documento auxiliar          ",
            QString::fromUtf8("     da Nota Fiscal de Consumidor Eletrônica    "),
            QString::fromUtf8("  Não permite aproveitamento de crédido do ICMS "), kSep,
            QString::fromUtf8("Código  Descrição"), "   Quant.    Und.        Vl.Unit        Vl.Total", kSep,
            "0000000000012 - PRODUTO DE NOME MUITO COMPRID", "      1,500   UN       10,00      15,00",
            "0000000000012 - BALA", "      1,000   UN        2,50       2,50", kSep, "QTD. Total de itens: 2",
            "Valor dos produtos:      17,50", "Valor Desconto....:       1,00", "Valor Acrescimos..:       0,25",
            "Valor total NFCe..:      16,75", "", "FORMA DE PAGAMENTO", "DINHEIRO -      10,00",
            "DINHEIRO -       7,50", "Valor do troco..:       2,00", kSep, "Tributos totais incidentes:       2,97",
            "Lei federal 12.741/2012", kSep, "MD-5:0123456789ABCDEF", kSep };
        if (c.ambiente == 1)
            esperado << QString::fromUtf8("Emitida em ambiente de homologação.") << "Sem valor fiscal." << kSep;
        // The issue line shows the delivery time and the protocol line the authorisation time.
        // Appending c.consumidor adds one line for an unidentified consumer and four for an
        // identified one.
        esperado << QString::fromUtf8("Número: 000001 - Série: 001")
                 << QString::fromUtf8("Emissão: 10/12/2026 09:08:07") << kSep
                 << "Consulte pela chave de acesso em:" << c.endereco << ""
                 << "CHAVE DE ACESSO" << kChaveTexto << kSep << "CONSUMIDOR" << c.consumidor << kSep
                 << QString::fromUtf8("Protoculo de autorização") << "135260000000001 10/12/2026 09:08:30" << kSep;
        // The whole list is compared, so order, blank lines and padding count too.
        EXPECT_EQ(nfceecf::LinhasGerencialNFCe(*Dm(), 40), esperado);

        const QString antes = Bobina();
        nfceecf::EmitereGerecialNFCe(*Dm(), 40, QStringLiteral("QrCod_temp.bmp"));
        // Only what this report added, or the text of the previous case could satisfy the check
        // below.
        const QString impresso = Bobina().mid(antes.size());
        // The closing text must follow the last separator directly: the report printed every line
        // and was closed.
        EXPECT_TRUE(impresso.contains(esperado.join('\n') + QString::fromUtf8("\nFIM DO RELATÓRIO")))
            << impresso.toStdString();
    }
    // An order that does not exist prints nothing.
    EXPECT_TRUE(nfceecf::LinhasGerencialNFCe(*Dm(), 99).isEmpty());
    // Not even a report's opening may reach the roll for a missing order.
    const QString antes = Bobina();
    nfceecf::EmitereGerecialNFCe(*Dm(), 99, QString());
    EXPECT_EQ(Bobina(), antes);
}

// A receipt the printer refuses is told once, never once per line: a report it does not open
// takes no lines, and a printer that stops answering after the opening ends the lines at the
// first one refused. No coupon number comes back for the order.
TEST_F(NFCeECF, TextReceiptRefusedByThePrinterIsToldOnce)
{
    Pedido();
    TFuncoesPAF* paf = Dm()->PAFECF;
    // Kept to be put back after each case, since the first one overwrites it.
    const int indice = paf->gIndiceNFCe;
    const struct {
        const char* Nome;
        // Causes the fault. It runs after the port is open, so the refusal comes from the report
        // and not from the connection.
        std::function<void()> Prepara;
    } casos[] = {
        { "report index the printer lacks", [&] { paf->gIndiceNFCe = 99; } },
        { "printer off after the opening",
            [&] { ECF->OnDepoisAbreRelatorioGerencial = [this] { ECF->SetDesligada(true); }; } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(paf->AbrePortaSerial());
        const QString antes = Bobina();
        // A refused receipt must not leave a document registered, so the count is compared with
        // the one after the attempt.
        const int documentos = Valor("select count(*) from CONTROLEDOCECF").toInt();
        c.Prepara();
        // One message expected, however many lines the receipt has.
        FDialogos.Expect(mtError, QStringLiteral("Erro ao comunicar com a impressora!!!"));
        EXPECT_EQ(nfceecf::EmitereGerecialNFCe(*Dm(), 40, QStringLiteral("QrCod_temp.bmp")), 0);
        EXPECT_EQ(FDialogos.Pending(), 0);
        // The access key's title comes far down the receipt, so its absence shows that the lines
        // stopped, even when the opening itself was printed.
        EXPECT_FALSE(Bobina().mid(antes.size()).contains(QStringLiteral("CHAVE DE ACESSO")));
        EXPECT_EQ(Valor("select count(*) from CONTROLEDOCECF").toInt(), documentos);
        // The hook is removed before the printer is switched on again; otherwise the next report
        // opened would switch it off once more.
        ECF->OnDepoisAbreRelatorioGerencial = nullptr;
        ECF->SetDesligada(false);
        paf->gIndiceNFCe = indice;
    }
}

TEST_F(NFCeECF, PendingOrderReissuedWithTheStateProgrammeLines)
{
    struct Caso {
        const char* uf;
        double total;
        QString linhas;
    };
    // The approximate taxes (1.20 federal, 1.90 state, 3.10 in all on the items' 17.50) on what the
    // sale charged, 16.75: 1.1486, 1.8186 and 2.9671, so 1.15, 1.82 and the state's share 2.97 /
    // 16.75 = 17.73%; a sale that charged nothing, none.
    const QString ibpt = "Val Aprox trib. Fed. R$1,15 Est. R$1,82 Mun. R$0,00 Fonte IBPT\r\n";
    // MG joins the first eight digits of the CNPJ, the date and the whole reais: 12345678,
    // 10122026, 16. PB gives the full CNPJ, the date, the total in cents (1675) and the consumer's
    // CPF in digits only. SP has no programme line, just the taxes.
    const Caso casos[] = {
        { "SP", 16.75, ibpt },
        { "MG", 16.75, "MINAS LEGAL: 123456781012202616\r\n" + ibpt },
        { "DF", 16.75,
            QString::fromUtf8("ESTABELECIMENTO INCLUIDO NO PROGRAMA DE\r\nCONCESSAO DE CREDITOS - LEI Nº 4.159/08\r\n"
                              "NOTA LEGAL: ICMS: 17,73\r\n")
                + ibpt },
        // A zero total has no share: no division by it.
        { "DF", 0,
            QString::fromUtf8("ESTABELECIMENTO INCLUIDO NO PROGRAMA DE\r\nCONCESSAO DE CREDITOS - LEI Nº 4.159/08\r\n"
                              "NOTA LEGAL: ICMS: 0,00\r\n")
                + "Val Aprox trib. Fed. R$0,00 Est. R$0,00 Mun. R$0,00 Fonte IBPT\r\n" },
        { "PB", 16.75,
            QString::fromUtf8("PARAIBA LEGAL - RECEITA CIDADÃ\r\nTORPEDO PREMIADO: 12345678000195 10122026 1675 "
                              "12345678909\r\n")
                + ibpt },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.uf) + " " + std::to_string(c.total));
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // The consumer is identified because the PB line prints the CPF.
        Pedido("123.456.789-09");
        // Only the total changes; the items still add up to 17.50, which is what makes the zero
        // case a sale that charged nothing.
        Executa(QStringLiteral("update PEDIDO set VALOR_TOTAL = %1 where ID = 40").arg(c.total));
        Executa(QStringLiteral("update EMPRESA set UF = '%1' where ID = 1").arg(QLatin1String(c.uf)));
        const QString antes = Bobina();
        ASSERT_TRUE(nfceecf::EmiteNFePendenteAutomatica(*Dm(), 40));
        const QString impresso = Bobina().mid(antes.size());
        // Every row registered, the cancelled one cancelled on the coupon, then the message.
        EXPECT_TRUE(impresso.contains("001 0000000000012 PRODUTO 12 1,500 UN X 10,000 T7,00% 15,00\n002 0000000000012 "
                                      "PRODUTO 12 1,000 UN X 5,000 T7,00% 5,00\ncancelamento item 002 -5,00\n003"))
            << impresso.toStdString();
        QString mensagem = c.linhas;
        // The expected message has CR LF line ends but the roll has plain LF, so they are
        // converted before the search.
        mensagem.replace("\r\n", "\n");
        EXPECT_TRUE(impresso.contains(mensagem)) << impresso.toStdString();
        // A free printer means the coupon was closed, not left waiting for a payment or for its
        // message.
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
        EXPECT_EQ(Valor("select CONFIRMADA from PEDIDO where ID = 40").toString(), "S");
    }

    // Cancelled or missing: nothing reaches the printer, and that is no failure.
    Executa("update PEDIDO set CONFIRMADA = 'N', CANCELADO = 'S' where ID = 40");
    // Order 40 of the last case is still there, now cancelled, and 99 does not exist. Both calls
    // return true with the roll unchanged.
    const QString antes = Bobina();
    EXPECT_TRUE(nfceecf::EmiteNFePendenteAutomatica(*Dm(), 40));
    EXPECT_TRUE(nfceecf::EmiteNFePendenteAutomatica(*Dm(), 99));
    EXPECT_EQ(Bobina(), antes);
    EXPECT_EQ(Valor("select CONFIRMADA from PEDIDO where ID = 40").toString(), "N");

    // A payment the printer refuses leaves the coupon open: told, and the order stays pending.
    Executa("update PEDIDO set CANCELADO = 'N' where ID = 40");
    Dm()->PAFECF->gDINHEIRO = QStringLiteral("99");
    // Setting the index in memory is not enough: the coupon reads the terminal file again, so the
    // payment index 99 has to be written there to be refused.
    Dm()->PAFECF->AtualizaINI(false);
    FDialogos.Expect(mtCustom, QString::fromUtf8("O cupom fiscal do pedido não foi concluído."));
    // False tells this failure apart from an order with nothing to issue, which returns true.
    EXPECT_FALSE(nfceecf::EmiteNFePendenteAutomatica(*Dm(), 40));
    EXPECT_EQ(Valor("select CONFIRMADA from PEDIDO where ID = 40").toString(), "N");
}

} // namespace
