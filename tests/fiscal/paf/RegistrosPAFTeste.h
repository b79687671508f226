/*
 * Builds a small database by SQL before each test, signs its rows, and gives the derived tests the
 * tools to compare the written register file byte by byte. SetUp depends on its order: the
 * inherited setup first, then missing columns and tables, then the deletes, then the rows from
 * parent to child, and the signatures last, because each one covers the values its row holds at
 * that moment. Linhas cuts a file into lines for comparison with text built by P, B and Z, while
 * AssinaEConfere signs a file and checks the signature found in it. Both take the path as an
 * argument, and Arquivo gives the usual one inside the test's folder.
 */
#pragma once
// A small shop for the PAF-ECF register file: one company, two terminals (001 running the Menu
// Fiscal, 002 beside it), six products of every tax kind, pre-sales, an NFC-e, a fuel station's
// pump and dispensings, two open restaurant tables, reductions, coupons, documents and manual
// invoices, every signed row signed as the program signs it. Lines are compared with text written
// by hand from the layouts.

#include "core/uDmAuxiliar.h"
#include "fiscal/paf/LinhaFixa.h"
#include "platform/comp/FscEAD.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/EadTeste.h"

#include <QFile>

// A derived test that changes a row of a signed table after SetUp must call Assina for that table
// again, unless a stale signature is what it wants to see.
class RegistrosPAFTeste : public CatalogoTeste {
protected:
    // CompletaMesas alters the schema and SetUp empties whole tables, so the fixture works on a
    // database file of its own.
    QString Banco() override { return BancoProprio(QStringLiteral("registros_paf.fdb")); }

    void SetUp() override
    {
        CatalogoTeste::SetUp();
        // Has to run before the deletes: MESAS_ITENS is one of the emptied tables, and a delete
        // from a table that does not exist fails.
        CompletaMesas();
        // Dependent rows go before the rows they point to: nozzles before pumps and tanks, table
        // items before tables, REGISTRO60A before REGISTRO60M. The other tables filled below, such
        // as PRODUTOS and PEDIDO, are not emptied here.
        for (const char* tabela : { "PAF_REGISTRO_A2", "PEDIDO_FORMAPAG", "PLACAS_ABASTEC", "ABASTECIMENTOS",
                 "BICOS_ABASTEC", "BOMBAS_ABASTEC", "TANQUES_ABASTEC", "MESAS_ITENS", "MESAS_ABERTAS", "REGISTRO60A",
                 "REGISTRO60M", "REGISTRO61" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        TDmPelgrum* dm = Dm();
        // The same serial stands in terminal 001's DADOS_PDV row, in coupon 20, in the second
        // dispensing and in 001's reduction. Change it in all of them together, S1 included.
        dm->PAFECF->gSerial = QStringLiteral("BE0101SN000000000001");
        dm->PAFECF->sControleECFAtivo = 1; // printer off: the terminal's fixed rate table
        dm->PAFECF->gPosto = true;
        dm->PAFECF->gRestaurante = true;
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, INSC_MUNIC, UF) values (1, "
                "'MERCADO TIVENCO LTDA', '12.345.678/0001-90', '110042490114', '12345', 'GO')");
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, SERIAL_ECF, ATIVO, LETRA_ADD, MODELO_ECF, TIPO_ECF, "
                "MARCA_ECF, VERSAO_ECF, DATA_SB, HORA_SB, IDEMPRESA) values ('001', 'CAIXA 1', "
                "'BE0101SN000000000001', 'S', 'A', 'MP-4200 TH FI', 'ECF-IF', 'BEMATECH', '01.00.02', '2025-03-01', "
                "'10:20:30', 1)");
        // Terminal 002 leaves LETRA_ADD, DATA_SB and HORA_SB null, so the registers also meet a
        // terminal without them.
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, SERIAL_ECF, ATIVO, MODELO_ECF, TIPO_ECF, MARCA_ECF, "
                "VERSAO_ECF, IDEMPRESA) values ('002', 'CAIXA 2', 'BE0101SN000000000002', 'S', 'MP-4200 TH FI', "
                "'ECF-IF', 'BEMATECH', '01.00.02', 1)");
        Executa("insert into DADOS_TECNICOS (ID, EMPRESA, NR_LAUDO_TECNICO, CNPJ, INSCEST, INSCMUN, DENOMINACAO, "
                "VERSAO, MD5, VERSAO_ERPAFECF, DATA_ESTOQUE, HORA_ESTOQUE) values (1, 'SOFTHOUSE SISTEMAS LTDA', "
                "'LAU0012026', '98.765.432/0001-10', '', '5555', 'TIVENCO', '1.0', "
                "'ABCDEF0123456789ABCDEF0123456789', '02.06', '2026-12-10', '2026-12-10 08:30:00')");
        // Only the products of kind 2 carry a rate, and 12.5 is the one with a fraction. The
        // stocks cover a positive, a zero, a negative (-5) and a fractional (2.5) quantity, since
        // sign and decimals are where a fixed-width number is easily written wrong.
        const struct {
            int id;
            const char *ean, *descricao, *unidade;
            int tributacao;
            double aliquota, preco, estoque;
        } produtos[] = {
            { 1, "7891000000011", "ARROZ 5KG", "UN", 2, 18, 25.90, 10 },
            { 2, "7891000000028", "FEIJAO", "KG", 2, 7, 8.50, 0 },
            { 3, "7891000000035", "VINHO TINTO", "UN", 2, 12.5, 49.90, -5 },
            { 4, "7891000000042", "REFRIGERANTE", "UN", 1, 0, 6.00, 2.5 },
            { 5, "7891000000059", "LEITE", "LT", 0, 0, 4.99, 100 },
            { 6, "7891000000066", "GASOLINA COMUM", "LT", 3, 0, 5.89, 1000 },
        };
        // Each arg call fills the lowest markers still open, so the calls must follow the column
        // order: %1 the id, %2 to %4 the three texts, %5 to %8 the numbers. Doubles are written
        // with a decimal point whatever the machine's locale, as SQL needs: 25.90 goes in as 25.9.
        for (const auto& p : produtos)
            Executa(QStringLiteral("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, "
                                   "PRECO_VENDA, ESTOQUE, ATIVO) values (%1, '%2', '%3', '%4', %5, %6, %7, %8, 'T')")
                        .arg(p.id)
                        .arg(QLatin1String(p.ean), QLatin1String(p.descricao), QLatin1String(p.unidade))
                        .arg(p.tributacao)
                        .arg(p.aliquota)
                        .arg(p.preco)
                        .arg(p.estoque));
        // ESTOQUE_DIA (12) differs from QUANTIDADE (100), so a line that shows the wrong one of
        // the two columns is noticed.
        Executa("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE, ESTOQUE_DIA) values (1, 1, 5, 100, 12)");
        // The same product in company 2, which has no EMPRESA row here: a 99 in the output means
        // the stock was read without regard to the company.
        Executa("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE, ESTOQUE_DIA) values (2, 2, 5, 99, 99)");
        Executa("insert into PAF_REGISTRO_A2 (ID, DATA_MOVIMENTO, DESCRICAO, COD_TIPO, VALOR) values (1, "
                "'2026-12-05', 'DINHEIRO', 1, 150)");
        Executa("insert into PAF_REGISTRO_A2 (ID, DATA_MOVIMENTO, DESCRICAO, COD_TIPO, VALOR) values (2, "
                "'2026-12-05', 'CARTAO CREDITO', 1, 80.5)");

        // Pre-sales (one printed with COO 12, one never printed) and an NFC-e.
        Pedido("10, '10', '2026-12-02 09:00:00', null, 'S', 'N', 'S', null, null, 31.5, 0, 0, 31.5, 12, 0, "
               "'123', null, 'JOSE DA SILVA', '123.456.789-09', '001'");
        Pedido("11, '11', '2026-12-03 10:00:00', null, 'S', 'N', 'S', null, null, 8.5, 0, 0, 8.5, 0, 0, '124', "
               "null, null, null, '001'");
        // The NFC-e has DAV 'N', its number 345 in NUMERO_DOC and COO 0, while the two pre-sales
        // have DAV 'S' and no document model.
        Pedido("12, '12', '2026-12-04 11:00:00', null, 'S', 'N', 'N', '65', '345', 4.99, 0, 0, 4.99, 0, 0, null, "
               "null, null, null, '001'");
        Item("100, 10, 1, 1, 'ARROZ 5KG', '7891000000011', 1, 25.9, 0, 0, 25.9, 'N'");
        // 6 less the discount of 0.4 is 5.6, and with the 25.9 of the item before it gives the
        // 31.5 of pre-sale 10.
        Item("101, 10, 2, 4, 'REFRIGERANTE', '7891000000042', 1, 6, 0.4, 0, 5.6, 'N'");
        Item("102, 11, 1, 2, 'FEIJAO', '7891000000028', 1, 8.5, 0, 0, 8.5, 'N'");
        Item("103, 12, 1, 5, 'LEITE', '7891000000059', 1, 4.99, 0, 0, 4.99, 'N'");

        // Coupons: 001's with discount and surcharge, delivered on the period's last day; 002's
        // cancelled one with the same COO, for an unidentified customer.
        Pedido("20, '20', '2026-12-10 09:55:00', '2026-12-10 10:00:00', 'S', 'N', 'N', '2D', null, 30, 1, 0.5, "
               "29.5, 50, 40, null, 'BE0101SN000000000001', 'MARIA', '123.456.789-09', '001'");
        // Coupons 20 and 21 share COO 50, so a query that joins by COO alone mixes them. The CCF
        // (40 and 41), the serial and the terminal tell them apart.
        Pedido("21, '21', '2026-12-09 12:00:00', '2026-12-09 12:00:00', 'S', 'S', 'N', '2D', null, 40, 0, 0, 40, "
               "50, 41, null, 'BE0101SN000000000002', 'CONSUMIDOR', '11111111111', '002'");
        Item("200, 20, 1, 1, 'ARROZ 5KG', '7891000000011', 1, 25.9, 0, 0, 25.9, 'N'");
        Item("201, 20, 2, 4, 'REFRIGERANTE', '7891000000042', 1, 6, 0, 0, 6, 'N'");
        Item("202, 20, 3, 3, 'VINHO TINTO', '7891000000035', 1, 49.9, 0, 0, 49.9, 'N'");
        // A cancelled item inside a valid coupon. The item below is the reverse case: not
        // cancelled itself, but part of the cancelled coupon 21.
        Item("203, 20, 4, 2, 'FEIJAO', '7891000000028', 1, 8.5, 0, 0, 8.5, 'S'");
        Item("204, 21, 1, 5, 'LEITE', '7891000000059', 8, 5, 0, 0, 40, 'N'");
        Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (1, 20, "
                "29.5, 0, 0, 'DINHEIRO')");
        // 50 received less 10 of change leaves the 40 of coupon 21, which is also its single item:
        // 8 at 5.
        Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (2, 21, "
                "50, 10, 0, 'DINHEIRO')");

        // Fuel station: one pump, tank and nozzle; a board replacement; two dispensings, one captured
        // late on the period's last day.
        Executa("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 1, 6)");
        Executa("insert into BOMBAS_ABASTEC (ID, BOMBA_NUMERO) values (1, 1)");
        // The nozzle refers to the tank and the pump, and the board replacement below to all
        // three, so the inserts keep this order. The dispensings find the nozzle by its text code
        // '01', not by its id.
        Executa("insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')");
        // The two ascii_char calls put a real line break inside MOTIVO. Written out unchanged it
        // would cut one register line in two, so this row shows how the writer deals with it.
        Executa("insert into PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, MOTIVO, CNPJ, CPF, "
                "NUM_LACRE_OUT, NUM_LACRE_IN, ENCERRANTE_OUT, ENCERRANTE_IN) values (1, 1, 1, 1, '2026-12-06', "
                "'15:30:00', 'TROCA DA PLACA' || ascii_char(13) || ascii_char(10) || 'ELETRONICA', "
                "'11.222.333/0001-81', '123.456.789-09', 'L123', 'L456', 1000.5, 1000.5)");
        Executa("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DESCRICAO, IDPRODUTO, "
                "DATA_ABAST, HORA_ABASTEC) values (1, '01', 1234.567, 20, 1, 'GASOLINA COMUM', 6, "
                "'2026-12-10 23:10:00', '2026-12-10 23:10:00')");
        // This dispensing is tied to a coupon (serial, issue date and COO 55), while the first one
        // leaves those columns null. Its counter is the first one's plus 20 litres: 1234.567 + 20
        // = 1254.567.
        Executa("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, STATUS_ABASTEC, DESCRICAO, IDPRODUTO, "
                "NUMSERIEECF, DATA_EMISSAO, HORA_EMISSAO, COO_CUPOM, NOTAFISCAL_NUM, DATA_ABAST, HORA_ABASTEC) values "
                "(2, '01', 1254.567, 10.5, 4, 'GASOLINA COMUM', 6, 'BE0101SN000000000001', '2026-12-09', "
                "'2026-12-09 18:00:00', 55, '', '2026-12-09 17:55:00', '2026-12-09 17:55:00')");

        // Restaurant: a table whose conference was never printed and one with COO 33.
        Executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, "
                "COO) values (1, 1, '2026-12-08', '2026-12-08 20:00:00', 45.5, 0, 0, '7', 0)");
        Executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, "
                "COO) values (2, 2, '2026-12-09', '2026-12-09 21:15:00', 12, 1, 0, '12', 33)");
        // A fractional quantity: 1.5 at 25.9 gives 38.85.
        Executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO) "
                "values (1, 1, 1, 1.5, 25.9, 38.85, 'N')");
        Executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO) "
                "values (2, 2, 4, 2, 6, 12, 'N')");

        // Reductions: 001's with four totalisers, 002's without any.
        Executa("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, "
                "COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, HORA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values "
                "(1, '001', 'BE0101SN000000000001', 5, 1, 1, 60, '2026-12-09', '2026-12-10', '2026-12-10 00:10:05', "
                "150.25, 1000, 1)");
        // No REGISTRO60A row points to reduction 2, so a register that lists totalisers by
        // reduction gets an empty set for terminal 002.
        Executa("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, "
                "COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, HORA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values "
                "(2, '002', 'BE0101SN000000000002', 3, 1, 1, 70, '2026-12-09', '2026-12-10', '2026-12-10 00:10:06', "
                "90, 500, 1)");
        // Id, rate code and total of each row. The code column is text and holds both digits
        // ("1800") and letters ("F", "CANC", "DESC"), so it cannot be read as a number.
        const char* totais[][3]
            = { { "1", "1800", "100" }, { "2", "F", "20.25" }, { "3", "CANC", "5" }, { "4", "DESC", "1.5" } };
        // The row's link (1), serial and counter 5 repeat those of reduction 1 above and must
        // change with them. Only the rate code is quoted; the id and the total enter the statement
        // as numbers.
        for (const auto& t : totais)
            Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR, CAIXA, "
                                   "SERIAECF, CONTADOR_REDUCAO) values (%1, 1, '%2', %3, '001', "
                                   "'BE0101SN000000000001', 5)")
                        .arg(QLatin1String(t[0]), QLatin1String(t[1]), QLatin1String(t[2])));

        // Documents: 001's coupon (no line) and report; 002's cancellation and a report whose COO
        // is also 001's coupon's.
        Documento("1, 50, 0, 0, 0, 'RV', '2026-12-10', '2026-12-10 10:00:00', '001'");
        Documento("2, 51, 3, 2, 0, 'RG', '2026-12-09', '2026-12-09 19:00:00', '001'");
        Documento("4, 52, 4, 7, 1, 'CN', '2026-12-09', '2026-12-09 19:30:00', '002'");
        Documento("5, 50, 5, 3, 0, 'RG', '2026-12-10', '2026-12-10 20:00:00', '002'");

        // Manual consumer invoices: three items, then one.
        Executa("insert into CONTATO (ID, NOME, CNPJ_CPF, ATIVO) values (1, 'CLIENTE NOTA', '98.765.432/0001-10', "
                "'S')");
        // Each string gives the first nine columns and the statement adds the last four, the same
        // for all rows. Invoice 000101 adds up to 10 + 20 + 30 = 60 over three CST codes, and
        // 000102 to 5. The quotes keep the leading zeros of the numbers and codes.
        const char* notas[] = { "1, '000101', 1, 'ARROZ 5KG', 1, 10, 10, '000', 18",
            "2, '000101', 4, 'REFRIGERANTE', 2, 10, 20, '60', 0", "3, '000101', 5, 'LEITE', 3, 10, 30, '40', 0",
            "4, '000102', 2, 'FEIJAO', 1, 5, 5, '00', 7" };
        for (const char* n : notas)
            Executa(QStringLiteral("insert into REGISTRO61 (ID, NUM_ORDEM, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
                                   "TOTAL, CST, ALIQ_ICMS, DATA_EMISSAO, IDEMPRESA, ID_CLIENTE, CAIXA) values (%1, "
                                   "'2026-12-07', 1, 1, '001')")
                        .arg(QLatin1String(n)));

        // Stays last: a row changed after this line would no longer match its signature.
        AssinaTudo();
    }

    // MESAS_ABERTAS and MESAS_ITENS with every column the restaurant registers read, in this
    // test's own database, whatever the schema holds today.
    void CompletaMesas()
    {
        // Each entry is a column name, a space and its type, used whole in the alter table; the
        // loop takes the name from the text before the first space, so "VALOR double precision"
        // gives VALOR.
        const QStringList colunas { "ID_MESA integer", "DATA timestamp", "HORA timestamp", "VALOR double precision",
            "CER_CONFERENCIA integer", "ID_MESA_ORIGEM integer", "COO integer" };
        for (const QString& c : colunas) {
            const QString nome = c.section(' ', 0, 0);
            // A null Valor means the catalogue has no such column. The check lets this run again
            // on a database already completed, where adding the column a second time would fail.
            // The trim is there because Firebird pads its catalogue names with blanks.
            if (Valor(QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = 'MESAS_ABERTAS' "
                                     "and trim(rdb$field_name) = '%1'")
                          .arg(nome))
                    .isNull())
                Executa(QStringLiteral("alter table MESAS_ABERTAS add ") + c);
        }
        // Unlike MESAS_ABERTAS, this table is created whole or left as found: a MESAS_ITENS that
        // already exists is not checked column by column.
        if (Valor("select 1 from rdb$relations where rdb$relation_name = 'MESAS_ITENS'").isNull())
            Executa("create table MESAS_ITENS (ID integer not null primary key, ID_MESA integer not null, ID_PRODUTO "
                    "integer not null, QUANT double precision, PRECO_UNIT double precision, PRECO_TOTAL double "
                    "precision, CANCELADO char(1), ID_MESA_ORIGEM integer, DESCRICAO varchar(50), NUMERO_MESA_ORIG "
                    "varchar(20))");
    }

    // id, pedido_num, data_pedido, data_entrega, confirmada, cancelado, dav, modelo, numero_doc,
    // valor, desconto, acrescimo, valor_total, coo, ccf, numdav, numserieecf, cliente, cnpjcpf, caixa
    void Pedido(const char* valores)
    {
        // The text goes into the statement as it is, so the caller writes the quotes and nulls and
        // gives all twenty values in order. The closing 1 is IDEMPRESA.
        Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, DATA_PEDIDO, DATA_ENTREGA, CONFIRMADA, "
                               "CANCELADO, DAV, MODELO, NUMERO_DOC, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, COO, CCF, "
                               "NUMDAV, NUMSERIEECF, CLIENTE, CNPJCPF, CAIXA, IDEMPRESA) values (%1, 1)")
                    .arg(QLatin1String(valores)));
    }
    // id, idpedido, num_item, idproduto, descricao, ean13, quantidade, valor, desconto, acrescimo,
    // valor_total, cancelado
    void Item(const char* valores)
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, DESCRICAO, EAN13, "
                               "QUANTIDADE, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, CANCELADO) values (%1)")
                    .arg(QLatin1String(valores)));
    }
    // id, coo, gnf, grg, cdc, sigla, data, hora, caixa
    void Documento(const char* valores)
    {
        Executa(QStringLiteral("insert into CONTROLEDOCECF (ID, COO, GNF, GRG, CDC, SIGLA, DATA, HORA, CAIXA, "
                               "IDEMPRESA) values (%1, 1)")
                    .arg(QLatin1String(valores)));
    }

    // The row signature of each row of the table, computed over the table's columns as the check
    // reads them.
    void Assina(const QString& tabela)
    {
        // Signatures are gathered first and written after the query is closed, so no row is
        // updated while the same table is still being read. The table needs the columns ID and
        // MD5REGISTRO.
        auto qry = Consulta({ QStringLiteral("select * from ") + tabela });
        qry->Open();
        QList<QPair<int, QString>> assinaturas;
        // GeraMD5Registro takes the whole query and signs its current row, hence the call inside
        // the loop.
        for (; !qry->Eof(); qry->Next())
            assinaturas << qMakePair(qry->FieldByName("ID")->AsInteger(), GeraMD5Registro(qry.get()));
        qry->Close();
        for (const auto& a : assinaturas)
            Executa(
                QStringLiteral("update %1 set MD5REGISTRO = '%2' where ID = %3").arg(tabela, a.second).arg(a.first));
    }
    // A table that gets a signature column must be added to this list, or its rows stay unsigned
    // in these tests. DADOS_TECNICOS goes apart because its signature is taken from the module's
    // own dataset, not from a select.
    void AssinaTudo()
    {
        for (const char* t : { "PEDIDO", "PEDIDO_ITENS", "PRODUTOS", "REGISTRO60M", "REGISTRO60A", "CONTROLEDOCECF",
                 "PEDIDO_FORMAPAG", "ABASTECIMENTOS", "PAF_REGISTRO_A2" })
            Assina(QLatin1String(t));
        TDmPelgrum* dm = Dm();
        // Loads the row inserted by SetUp into CdsDadosTecnicos, which the next statement signs.
        dm->Dados_DadosTecnicos();
        // There is no where clause: every row of the table would get this one signature, which
        // fits the single row the fixture inserts.
        Executa(
            QStringLiteral("update DADOS_TECNICOS set MD5REGISTRO = '%1'").arg(GeraMD5Registro(dm->CdsDadosTecnicos)));
    }

    // The file's lines (CR LF checked, then dropped); a missing file gives none.
    QList<QByteArray> Linhas(const QString& nome)
    {
        QFile f(nome);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray tudo = f.readAll();
        EXPECT_TRUE(tudo.isEmpty() || tudo.endsWith("\r\n"));
        QList<QByteArray> linhas = tudo.split('\n');
        // The text after the last line feed is an empty piece, not a line: "a\r\nb\r\n" splits
        // into three pieces and gives two lines. An empty file splits into one empty piece and so
        // gives no lines.
        linhas.removeLast();
        for (QByteArray& l : linhas) {
            // EXPECT rather than ASSERT, since a GoogleTest ASSERT cannot leave a function that
            // returns a value. The loop goes on and chops the last byte even when it was not a CR.
            EXPECT_TRUE(l.endsWith('\r')) << l.constData();
            l.chop(1);
        }
        return linhas;
    }
    // Signs the file with the EAD signer and a fresh key, and checks it with openssl.
    bool AssinaEConfere(const QString& arquivo)
    {
        // The key file lives in the test's folder and is made on the first call; later calls in
        // the same folder sign with the same key.
        const QString chave = FPasta.filePath(QStringLiteral("chave_ead.pem"));
        if (!QFile::exists(chave))
            TFscEAD::GeraChavePrivada(chave);
        TFscEAD ead;
        // The signer asks for the key through this callback. If the file cannot be opened, pem
        // stays as it was handed in.
        ead.OnGetChavePrivada = [&](QByteArray& pem) {
            QFile f(chave);
            if (f.open(QIODevice::ReadOnly))
                pem = f.readAll();
        };
        ead.AssinarArquivoComEAD(arquivo);
        // Read only after the signing, because the check needs the signature that is now in the
        // file. ConfereEAD answers with an empty text when it agrees and with the error otherwise.
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QString erro = ConfereEAD(f.readAll(), chave);
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        return erro.isEmpty();
    }
    QString Arquivo() const { return FPasta.filePath(QStringLiteral("REGISTROS.TXT")); }

    // Hand helpers for the expected lines: a text blank-filled to n, n blanks, n zeros.
    static QByteArray P(const QByteArray& t, int n) { return t + QByteArray(n - t.size(), ' '); }
    static QByteArray B(int n) { return QByteArray(n, ' '); }
    static QByteArray Z(int n) { return QByteArray(n, '0'); }

    // The company's CNPJ as digits only; the EMPRESA row stores the same number with its
    // punctuation.
    static constexpr const char* kCnpj = "12345678000190";
    // The serials already have twenty characters, so P adds nothing to them. P does not cut
    // either: a text longer than the width comes back whole and shifts the rest of the expected
    // line.
    static QByteArray S1() { return P("BE0101SN000000000001", 20); }
    static QByteArray S2() { return P("BE0101SN000000000002", 20); }
    // Thirteen characters and seven blanks.
    static QByteArray Mod() { return P("MP-4200 TH FI", 20); }
};
