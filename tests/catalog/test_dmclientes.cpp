// The people data module: contacts with their delivery defaults and the address cache, the
// state and municipality tables, employees, and users with their profiles and permissions.
#include "tests/catalog/CatalogoTeste.h"

#include <QMenu>
#include <QMenuBar>

namespace {

using DmClientesTeste = CatalogoTeste;

// A new contact with its main address; the delivery fields as given.
void NovoContato(TDmClientes* dm, const QString& cep, const QString& rua)
{
    // Id 0 is opened only to have the dataset ready for Append, so the result is not checked. The
    // new row is left in insert state: the caller can still change fields and must then save or
    // cancel it.
    dm->Dados_Contato(0);
    dm->CdsContatos->Append();
    dm->CdsContatosNOME->SetAsString("MARIA SILVA");
    dm->CdsContatosENDERECO->SetAsString(rua);
    dm->CdsContatosNUM_END->SetAsString("120");
    dm->CdsContatosCOMPLEMENTO->SetAsString("AP 3");
    dm->CdsContatosBAIRRO_END->SetAsString("CENTRO");
    dm->CdsContatosCIDADE_END->SetAsString("FORTALEZA");
    dm->CdsContatosUF_END->SetAsString("CE");
    dm->CdsContatosCEP_END->SetAsString(cep);
}

TEST_F(DmClientesTeste, NewContactDefaults)
{
    TDmClientes* dm = DmClientes;
    // Read before the row is appended. The id is compared before any save, so it has to be drawn
    // at Append: with the generator at 5, the unsaved contact already holds 6.
    const int antes = Gerador("CONTATO_ID");
    NovoContato(dm, "60000-000", "RUA A");
    EXPECT_EQ(dm->CdsContatosID->AsInteger(), antes + 1);
    EXPECT_EQ(dm->CdsContatosATIVO->AsString(), "T");
    EXPECT_EQ(dm->CdsContatosTIPO_CONTATO->AsString(), "A");
    // EncodeDate gives a whole day, so the registration date must carry no time of day.
    EXPECT_EQ(double(dm->CdsContatosDATA_CAD->AsDateTime()), double(EncodeDate(2026, 12, 10)));
    EXPECT_EQ(dm->CdsContatosDATA_NASC->DisplayFormat(), "dd/mm/yyyy");
    EXPECT_EQ(dm->CdsContatosDATA_NASC->EditMask(), "!99/99/0000;1; ");
    dm->CdsContatos->Cancel();
}

// Each delivery field that is empty takes the main-address field; one that holds anything stays.
TEST_F(DmClientesTeste, DeliveryFieldsCopiedOnlyWhenEmpty)
{
    TDmClientes* dm = DmClientes;
    struct Caso {
        const char* nome;
        const char* ruaEntrega; // typed before the save; empty: none
        QStringList esperado; // END_ENTREGA, NUM, COMPL, BAIRRO, CIDADE, UF, CEP after the save
    };
    // The choice is made field by field, not for the address as a whole. With only the street
    // typed, the saved delivery address is "AV B" with number 120, district and city all taken
    // from the main address.
    const Caso casos[] = {
        { "all empty", "", { "RUA A", "120", "AP 3", "CENTRO", "FORTALEZA", "CE", "60000-000" } },
        { "street typed", "AV B", { "AV B", "120", "AP 3", "CENTRO", "FORTALEZA", "CE", "60000-000" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        NovoContato(dm, "60000-000", "RUA A");
        dm->CdsContatosEND_ENTREGA->SetAsString(c.ruaEntrega);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
        const int id = dm->CdsContatosID->AsInteger();
        // In SQL a null operand makes the whole concatenation null, so one delivery column left
        // unfilled fails the comparison. The final "N" in the expected text is the SINCRONIZADO
        // mark, which the save must set without help from the test.
        EXPECT_EQ(Valor(QStringLiteral("select END_ENTREGA || '|' || NUM_END_ENTREGA || '|' || COMPL_ENT || '|' || "
                                       "BAIRRO_END_ENTREGA || '|' || CID_END_ENTREGA || '|' || UF_END_ENT || '|' || "
                                       "CEP_END_ENTREGA || '|' || SINCRONIZADO from CONTATO where ID = %1")
                            .arg(id))
                      .toString(),
            c.esperado.join('|') + "|N");
    }
    // A delivery address of its own is kept whole.
    NovoContato(dm, "60000-000", "RUA A");
    // Each value differs from its main-address counterpart, the state included (PI against CE), so
    // a field overwritten by the copy would show. The order must match the field array below, as
    // the two are paired by index.
    const char* proprios[] = { "AV C", "9", "CASA", "ALDEOTA", "CAUCAIA", "PI", "61600-000" };
    TField* entrega[] = { dm->CdsContatosEND_ENTREGA, dm->CdsContatosNUM_END_ENTREGA, dm->CdsContatosCOMPL_ENT,
        dm->CdsContatosBAIRRO_END_ENTREGA, dm->CdsContatosCID_END_ENTREGA, dm->CdsContatosUF_END_ENT,
        dm->CdsContatosCEP_END_ENTREGA };
    for (int i = 0; i < 7; ++i)
        entrega[i]->SetAsString(proprios[i]);
    // The row is only posted to the dataset, not saved. CancelUpdates at the end drops it, so this
    // contact never reaches the table.
    dm->CdsContatos->Post();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(entrega[i]->AsString(), proprios[i]);
    dm->CdsContatos->CancelUpdates();
}

TEST_F(DmClientesTeste, AddressCachedOncePerPostalCodeAndStreet)
{
    TDmClientes* dm = DmClientes;
    NovoContato(dm, "60000-000", "RUA A");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
    const int id = dm->CdsContatosID->AsInteger();
    // The same contact saved again, and a second contact at the same address: still one row.
    ASSERT_TRUE(dm->Dados_Contato(id));
    // The telephone is changed to make this a real update while the address stays the same, which
    // must not add a second address row.
    dm->CdsContatos->Edit();
    dm->CdsContatosTELEFONE->SetAsString("8532221111");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
    NovoContato(dm, "60000-000", "RUA A");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
    // Another street of the same postal code is a row of its own.
    NovoContato(dm, "60000-000", "RUA B");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
    // The inner query sorts by ID so that list() joins the rows in the order they were stored; the
    // expected text depends on it.
    EXPECT_EQ(Valor("select list(ENDERECO || '/' || BAIRRO || '/' || CIDADE || '/' || UF || '/' || CEP, ';') from "
                    "(select * from ENDERECO order by ID)")
                  .toString(),
        "RUA A/CENTRO/FORTALEZA/CE/60000-000;RUA B/CENTRO/FORTALEZA/CE/60000-000");
    // One insert, one update and two more inserts make three contacts, against two cached
    // addresses.
    EXPECT_EQ(Valor("select count(*) from CONTATO").toInt(), 3);
    ASSERT_TRUE(dm->Dados_Endereco("60000-000"));
    // The postal code alone finds both streets; adding the street narrows the search to an exact
    // row, and an unknown street finds none.
    EXPECT_EQ(dm->CdsEndereco->RecordCount(), 2);
    EXPECT_TRUE(dm->Dados_Endereco("60000-000", "RUA B"));
    EXPECT_FALSE(dm->Dados_Endereco("60000-000", "RUA C"));
}

// The contact and its address row are written in one transaction: a failure of either stores
// neither, and the contact stays in insert with what was typed.
class DmClientesFalha : public CatalogoTeste {
protected:
    QString Banco() override
    {
        // The triggers are created once per test process, because creating the same names a second
        // time in the same file would fail. The flag is set only after the last statement, so an
        // error on the way does not count as done.
        static bool feito = false;
        const QString caminho = BancoProprio(QStringLiteral("CLIENTES_FALHA.FDB"));
        if (!feito) {
            TSQLConnection c;
            c.Params.Database = caminho;
            c.Open();
            // The exception must exist before the triggers that raise it. Its text is what the
            // test later expects in the dialog.
            c.ExecuteDirect("create exception E_TESTE 'falha de teste'");
            // Each trigger fires on one marker value, a postal code here and a name in the next,
            // so other rows can still be saved in this database.
            c.ExecuteDirect("create trigger T_ENDERECO for ENDERECO before insert as begin "
                            "if (new.CEP = '99999-999') then exception E_TESTE; end");
            c.ExecuteDirect("create trigger T_CONTATO for CONTATO before insert as begin "
                            "if (new.NOME = 'RECUSADO') then exception E_TESTE; end");
            feito = true;
        }
        return caminho;
    }
};

TEST_F(DmClientesFalha, NeitherRowIsStoredWhenOneFails)
{
    TDmClientes* dm = DmClientes;
    // Both directions are tried: an address refused while the contact is acceptable, and a contact
    // refused while the address is acceptable. Whichever row is written first, one of the two
    // rounds needs its insert undone.
    for (const char* falha : { "address", "contact" }) {
        SCOPED_TRACE(falha);
        const bool doEndereco = QLatin1String(falha) == QLatin1String("address");
        NovoContato(dm, doEndereco ? "99999-999" : "60111-000", "RUA Z");
        if (!doEndereco)
            dm->CdsContatosNOME->SetAsString("RECUSADO");
        // Registered before the save, since the message appears while GravaAlteracoes is running.
        FDialogos.ExpectContaining(mtCustom, "falha de teste");
        EXPECT_FALSE(GravaAlteracoes(dm->CdsContatos));
        // The save failed, so the row must still be an unsaved insert with its typed street, ready
        // to be corrected and saved again.
        EXPECT_EQ(dm->CdsContatos->State(), TDataSetState::dsInsert);
        EXPECT_EQ(dm->CdsContatosENDERECO->AsString(), "RUA Z");
        EXPECT_EQ(Valor("select count(*) from CONTATO").toInt(), 0);
        EXPECT_EQ(Valor("select count(*) from ENDERECO").toInt(), 0);
        // The refused row is still in insert, so it is dropped before the next contact is started.
        dm->CdsContatos->Cancel();
    }
    // Once the cause is gone the same contact saves with its address.
    NovoContato(dm, "60111-000", "RUA Z");
    // This contact has neither marker value, so both triggers let it through and exactly one row
    // lands in each table.
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatos));
    EXPECT_EQ(Valor("select count(*) from CONTATO").toInt(), 1);
    EXPECT_EQ(Valor("select count(*) from ENDERECO").toInt(), 1);
}

TEST_F(DmClientesTeste, ContactOpenersByIdKindAndDocument)
{
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO, CNPJ_CPF) values (1, 'CLIENTE', 'C', 'T', '111')");
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO, CNPJ_CPF) values (2, 'FORNECEDOR', 'F', 'T', '222')");
    Executa("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO, CNPJ_CPF) values (3, 'AMBOS', 'A', 'T', '333')");
    TDmClientes* dm = DmClientes;
    // Kind A counts as both customer and supplier, so contact 3 appears under C and under F. An
    // empty kind means no filter, while an unknown kind such as X still returns the A contacts.
    const struct {
        const char* tipo;
        QStringList ids;
    } tipos[] = {
        { "C", { "1", "3" } }, { "F", { "2", "3" } }, { "", { "1", "2", "3" } }, { "X", { "3" } },
        { "C' or '1'='1", { "3" } }, // a quote is only a character of the kind
    };
    for (const auto& t : tipos) {
        SCOPED_TRACE(t.tipo);
        EXPECT_TRUE(dm->Dados_Contato(QString::fromLatin1(t.tipo)));
        // Sorted by id in the dataset so that the comparison does not depend on the order the
        // database returns.
        dm->CdsContatos->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsContatos, "ID"), t.ids);
    }
    ASSERT_TRUE(dm->Dados_CliFor("F"));
    // This opener fills a dataset of its own, not CdsContatos.
    dm->CdsCliForAux->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsCliForAux, "NOME"), QStringList({ "FORNECEDOR", "AMBOS" }));
    ASSERT_TRUE(dm->Dados_Contato(2));
    EXPECT_EQ(dm->CdsContatosNOME->AsString(), "FORNECEDOR");
    EXPECT_FALSE(dm->Dados_Contato(9));
    ASSERT_TRUE(dm->Dados_ContatoCNPJ("333"));
    EXPECT_EQ(dm->CdsContatosID->AsInteger(), 3);
    // The document is matched whole: "33" does not find "333". An empty document finds nothing,
    // unlike the empty kind above, which finds everyone.
    for (const char* outro : { "", "33", "333' or '1'='1", "x" })
        EXPECT_FALSE(dm->Dados_ContatoCNPJ(QString::fromLatin1(outro))) << outro;
    ASSERT_TRUE(dm->Dados_ContatoAux());
    EXPECT_EQ(dm->CdsContatoAux->RecordCount(), 3);
}

TEST_F(DmClientesTeste, AdditionalContactBelongsToTheCurrentContact)
{
    Executa("insert into CONTATO (ID, NOME, ATIVO) values (7, 'LOJA X', 'T')");
    TDmClientes* dm = DmClientes;
    ASSERT_TRUE(dm->Dados_Contato(7));
    // False only says that there are no rows; the dataset is open all the same, and the Append
    // below needs that.
    EXPECT_FALSE(dm->Dados_ContatoADC(7));
    dm->CdsContatosADC->Append();
    // The link to contact 7 is filled in at Append, before anything is typed. The test never sets
    // it.
    EXPECT_EQ(dm->CdsContatosADCID_CONTATO->AsInteger(), 7);
    dm->CdsContatosADCNOME->SetAsString("JOAO");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContatosADC));
    // Loaded again from the database by contact id, which shows that the link was saved along with
    // the name.
    ASSERT_TRUE(dm->Dados_ContatoADC(7));
    EXPECT_EQ(dm->CdsContatosADCNOME->AsString(), "JOAO");
}

TEST_F(DmClientesTeste, MunicipalitiesByCodeAndByState)
{
    // The full code is stored in two columns: state 23 and municipality 04400 together make
    // 2304400.
    Executa("insert into COD_MUN_IBGE values ('23', '04400', 'CEARA', 'FORTALEZA', 'CE')");
    Executa("insert into COD_MUN_IBGE values ('23', '03709', 'CEARA', 'CAUCAIA', 'CE')");
    Executa("insert into COD_MUN_IBGE values ('35', '50308', 'SAO PAULO', 'SAO PAULO', 'SP')");
    TDmClientes* dm = DmClientes;
    ASSERT_TRUE(dm->Dados_CodCidade("2304400", true)); // the last five digits
    EXPECT_EQ(Coluna(dm->CdsCodCidade, "MUNICIPIO"), QStringList({ "FORTALEZA" }));
    EXPECT_FALSE(dm->Dados_CodCidade("2399999", true));
    // With the flag False the text is a state abbreviation, and every municipality of that state
    // is returned.
    ASSERT_TRUE(dm->Dados_CodCidade("CE", false));
    dm->CdsCodCidade->SetIndexFieldNames("MUNICIPIO");
    EXPECT_EQ(Coluna(dm->CdsCodCidade, "MUNICIPIO"), QStringList({ "CAUCAIA", "FORTALEZA" }));
    EXPECT_FALSE(dm->Dados_CodCidade("RJ", false));
}

// The code of a municipality by its name and state as the postal service writes them.
TEST_F(DmClientesTeste, MunicipalityCodeByNameAndState)
{
    Executa("insert into COD_MUN_IBGE values ('35', '50308', 'SAO PAULO', 'SAO PAULO', 'SP')");
    Executa("insert into COD_MUN_IBGE values ('35', '09502', 'SAO PAULO', 'CAMPINAS', 'SP')");
    Executa("insert into COD_MUN_IBGE values ('35', '29401', 'SAO PAULO', 'MOGI DAS CRUZES', 'SP')");
    // A name that is also the start of MOGI DAS CRUZES, to show that the search compares whole
    // names.
    Executa("insert into COD_MUN_IBGE values ('35', '29402', 'SAO PAULO', 'MOGI', 'SP')");
    Executa("insert into COD_MUN_IBGE values ('23', '04400', 'CEARA', 'FORTALEZA', 'CE')");
    // Two rows of one name in one state name no municipality.
    Executa("insert into COD_MUN_IBGE values ('51', '00001', 'MATO GROSSO', 'SANTA RITA', 'MT')");
    Executa("insert into COD_MUN_IBGE values ('51', '00002', 'MATO GROSSO', 'SANTA RITA', 'MT')");
    // The result joins the state and municipality columns, so 35 and 50308 give 3550308. Case,
    // accents and surrounding blanks make no difference in the name, nor do case and blanks in the
    // state. An empty result stands for no match, an ambiguous match or a missing argument.
    const struct {
        const char *cidade, *uf, *codigo;
    } casos[] = {
        { "SÃO PAULO", "SP", "3550308" }, { "São Paulo", "sp", "3550308" }, { " SAO PAULO ", " SP ", "3550308" },
        { "Campinas", "SP", "3509502" }, { "MOGI", "SP", "3529402" }, // the whole name, not a part of another
        { "FORTALEZA", "SP", "" }, // another state's
        { "SÃO PAULO", "RJ", "" }, { "PARIS", "SP", "" }, { "SANTA RITA", "MT", "" }, { "", "SP", "" },
        { "SAO PAULO", "", "" }, { "O'HARA", "SP", "" }, // a quote is only text
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cidade);
        // The names hold accented letters written as UTF-8 in the source, so they are decoded as
        // such; the codes are plain digits.
        EXPECT_EQ(DmClientes->CodigoMunicipio(QString::fromUtf8(c.cidade), QString::fromUtf8(c.uf)),
            QString::fromLatin1(c.codigo));
    }
}

TEST_F(DmClientesTeste, StateTableFromAbbreviations)
{
    TDmClientes* dm = DmClientes;
    EXPECT_FALSE(dm->Dados_UF());
    // Only the abbreviations are passed in. The numeric codes, names and start date checked below
    // are supplied by Gera_UF itself. SP is given first to show that the opener sorts.
    dm->Gera_UF({ "SP", "CE" });
    ASSERT_TRUE(dm->Dados_UF());
    EXPECT_EQ(Coluna(dm->CdsUF, "UF"), QStringList({ "CE", "SP" })); // by abbreviation
    EXPECT_EQ(Coluna(dm->CdsUF, "CODIGO"), QStringList({ "23", "35" }));
    EXPECT_EQ(Coluna(dm->CdsUF, "DESCRICAO"), QStringList({ "CEARA", "SAO PAULO" }));
    EXPECT_EQ(Valor("select count(*) from COD_UF_IBGE where DATA_INICIO = '2008-01-01'").toInt(), 2);
}

TEST_F(DmClientesTeste, EmployeesDefaultsAndOpeners)
{
    TDmClientes* dm = DmClientes;
    // The table is empty, so the opener reports False, yet it leaves the dataset open for the
    // Append that follows.
    EXPECT_FALSE(dm->Dados_Funcionario());
    dm->CdsFuncionarios->Append();
    // These defaults are set at Append, before the name is typed or anything is saved.
    EXPECT_EQ(dm->CdsFuncionariosATIVO->AsString(), "T");
    EXPECT_EQ(dm->CdsFuncionariosCOMISSAO->AsString(), "N");
    EXPECT_EQ(dm->CdsFuncionariosTIPO_COM->AsInteger(), 0);
    dm->CdsFuncionariosNOME->SetAsString("CAIXA UM");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsFuncionarios));
    const int id = dm->CdsFuncionariosID->AsInteger();
    // The test never sets this mark, so a newly saved employee must get "N" on its own.
    EXPECT_EQ(Valor(QStringLiteral("select SINCRONIZADO from FUNCIONARIO where ID = %1").arg(id)).toString(), "N");
    ASSERT_TRUE(dm->Dados_Funcionario(id));
    // Loads the same employee into a second dataset, so one employee can be looked up while
    // another is being edited in the first.
    ASSERT_TRUE(dm->Dados_FuncionarioAux(id));
    EXPECT_EQ(dm->CdsFuncionariosAux->FieldByName("NOME")->AsString(), "CAIXA UM");
    EXPECT_FALSE(dm->Dados_FuncionarioAux(id + 1));
    EXPECT_TRUE(dm->Dados_Funcionario(id)); // the second dataset leaves the first alone
}

// ---- Users ----

// "719" scrambled with the system key, byte by byte: 0x37, 0x31, 0x39 XOR 0x9F.
const QString cSenhaPadraoGravada = QString::fromLatin1("\xA8\xAE\xA6");

TEST_F(DmClientesTeste, DefaultUserLogsInAndKeepsItsPasswordWhenSavedAgain)
{
    TDmClientes* dm = DmClientes;
    // The profile comes first because the user needs one: it is saved with the id that this call
    // leaves in gIDPerfilUsuario.
    ASSERT_TRUE(dm->Adiciona_PerfilPadrao());
    EXPECT_EQ(gIDPerfilUsuario, dm->CdsUsuariosPerfilID->AsInteger());
    // Description and active flag are joined without a separator, hence the T at the end of the
    // expected text.
    EXPECT_EQ(Valor("select DESCRICAO || ATIVO from USUARIOS_PERFIL").toString(), "ADMINISTRADORT");
    ASSERT_TRUE(dm->Adciona_UsuarioPadrao());
    EXPECT_EQ(Valor("select SENHA from USUARIOS where USUARIO = 'ADMIN'").toString(), cSenhaPadraoGravada);
    EXPECT_EQ(Valor("select ID_PERFIL from USUARIOS").toInt(), gIDPerfilUsuario);

    // The login's check: the row of the upper-case name, scrambled texts compared.
    const auto entra = [&](const QString& usuario, const QString& senha) {
        // The order matters: the password field is read only after the user's row was found. The
        // typed password is scrambled and compared with the stored form, which is never turned
        // back into clear text.
        return dm->Dados_Usuarios(usuario.toUpper())
            && dm->CdsUsuariosSENHA->AsString() == EmbaralhaTexto(senha, cChaveSistema);
    };
    EXPECT_TRUE(entra("admin", "719"));
    EXPECT_FALSE(entra("ADMIN", "718"));
    EXPECT_FALSE(entra("ADMINX", "719"));

    // Saved again twice without touching the password: still the same stored form.
    for (int vez = 0; vez < 2; ++vez) {
        // The row is loaded again in each round, so the edit starts from the stored, already
        // scrambled password and not from typed text.
        ASSERT_TRUE(dm->Dados_Usuarios("ADMIN"));
        dm->CdsUsuarios->Edit();
        dm->CdsUsuariosFUNCAO->SetAsString("GERENTE");
        ASSERT_TRUE(GravaAlteracoes(dm->CdsUsuarios));
    }
    EXPECT_EQ(Valor("select SENHA from USUARIOS").toString(), cSenhaPadraoGravada);
    EXPECT_TRUE(entra("ADMIN", "719"));

    // A new password typed in clear is scrambled once.
    ASSERT_TRUE(dm->Dados_Usuarios("ADMIN"));
    dm->CdsUsuarios->Edit();
    dm->CdsUsuariosSENHA->SetAsString("4321");
    // Two posts come before the data is checked, one here and one for the second edit. XOR with
    // the same key undoes itself, so scrambling at both would store the clear text: 0x34 becomes
    // 0xAB the first time and 0x34 again the second.
    dm->CdsUsuarios->Post();
    dm->CdsUsuarios->Edit(); // edited again before the save
    dm->CdsUsuariosFUNCAO->SetAsString("CAIXA");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsUsuarios));
    EXPECT_EQ(Valor("select SENHA from USUARIOS").toString(), QString::fromLatin1("\xAB\xAC\xAD\xAE"));
    EXPECT_TRUE(entra("ADMIN", "4321"));
}

TEST_F(DmClientesTeste, DefaultUserWithoutAProfileFails)
{
    TDmClientes* dm = DmClientes;
    // Opens the profile dataset with no rows, so there is no profile for the new user to take.
    dm->Dados_Perfil();
    // No profile: the required profile is missing, the post is refused and reported as False.
    EXPECT_FALSE(dm->Adciona_UsuarioPadrao());
    EXPECT_EQ(Valor("select count(*) from USUARIOS").toInt(), 0);
    // The refused insert is cancelled, so the dataset is back in browse. A failed contact save, by
    // contrast, stays in insert.
    EXPECT_EQ(dm->CdsUsuarios->State(), TDataSetState::dsBrowse);
}

TEST_F(DmClientesTeste, PermissionsOfAProfileForEveryMenuItem)
{
    TDmClientes* dm = DmClientes;
    // Set before the items are created, because they are stored under this application name.
    gNomeApp = "Tivenco";
    ASSERT_TRUE(dm->Adiciona_PerfilPadrao());
    const int perfil = gIDPerfilUsuario;
    // No menu item: nothing is added.
    dm->Insere_PermissoesPerfil(perfil);
    EXPECT_EQ(Valor("select count(*) from USUARIOS_PERMISSOES").toInt(), 0);

    dm->Insere_RegistroPerfil("MnuVendas", "Vendas", 1);
    dm->Insere_RegistroPerfil("MnuCaixa", "Caixa", 2);
    // An item of another application, which must get no permission when the profile is filled.
    Executa("insert into USUARIOS_ITENS (ID, NOME, DESCRICAO, NOME_APP, NIVEL) values (900, 'X', 'Outro', 'OUTRO', 1)");
    dm->Insere_PermissoesPerfil(perfil);
    EXPECT_EQ(Valor("select list(MENUITEM || '/' || DESCRICAO || '/' || PERMITE || '/' || NOME_APP || '/' || "
                    "ID_PERFIL, ';') from (select * from USUARIOS_PERMISSOES order by ID)")
                  .toString(),
        QStringLiteral("MnuVendas/Vendas/S/Tivenco/%1;MnuCaixa/Caixa/S/Tivenco/%1").arg(perfil));
    // A second call adds every item again.
    dm->Insere_PermissoesPerfil(perfil);
    // Two items times two calls. Existing permissions are not looked for, so a caller that wants
    // one row per item must call this once per profile.
    EXPECT_EQ(Valor("select count(*) from USUARIOS_PERMISSOES").toInt(), 4);
    // The application name is compared without regard to case: it was stored as "Tivenco". OUTRO
    // has a menu item but no permission row, so it finds nothing.
    EXPECT_TRUE(dm->Dados_Permissoes(perfil, "tivenco"));
    EXPECT_FALSE(dm->Dados_Permissoes(perfil, "OUTRO"));
    ASSERT_TRUE(dm->Dados_Perfil("TIVENCO"));
    EXPECT_EQ(dm->CdsUsuariosPerfilID->AsInteger(), perfil);
    EXPECT_TRUE(dm->Dados_UsuariosItens("TIVENCO"));
    // With an application name only its own two items are returned; without one, the item of OUTRO
    // is counted too.
    EXPECT_EQ(dm->CdsUsuariosItens->RecordCount(), 2);
    EXPECT_TRUE(dm->Dados_UsuariosItens());
    EXPECT_EQ(dm->CdsUsuariosItens->RecordCount(), 3);
}

TEST_F(DmClientesTeste, MenuItemsThreeLevelsDeep)
{
    TDmClientes* dm = DmClientes;
    gNomeApp = "Tivenco";
    QMenuBar barra;
    QMenu* arquivo = barra.addMenu("&Arquivo");
    // The object name goes on the menu's action, not on the menu, and is what the NOME column must
    // hold. Submenus are named in the same way.
    arquivo->menuAction()->setObjectName("MnuArquivo");
    QAction* produtos = arquivo->addAction("Produtos");
    produtos->setObjectName("MnuProdutos");
    arquivo->addSeparator();
    QMenu* relatorios = arquivo->addMenu("Relatórios");
    relatorios->menuAction()->setObjectName("MnuRelatorios");
    relatorios->addAction("Vendas do dia")->setObjectName("MnuVendasDia");
    QMenu* vendas = barra.addMenu("Vendas");
    vendas->menuAction()->setObjectName("MnuVendas");
    // The walk goes depth first: a submenu's items are stored before the next top-level menu, and
    // the level counts from 1 at the bar. The separator gets no row, and the "&" that marks a
    // shortcut is left out of the description.
    ASSERT_TRUE(dm->Grava_ItemsMenu(&barra));
    // Top level keeps the doubled first character of an unmarked caption; the lower levels drop it.
    EXPECT_EQ(Valor("select list(NOME || '/' || DESCRICAO || '/' || NIVEL, ';') from "
                    "(select * from USUARIOS_ITENS order by ID)")
                  .toString(),
        "MnuArquivo/Arquivo/1;MnuProdutos/Produtos/2;MnuRelatorios/Relatórios/2;MnuVendasDia/Vendas do dia/3;"
        "MnuVendas/VVendas/1");
}

// The main module's address-kind and contact datasets write to their own tables.
TEST_F(DmClientesTeste, MainModuleAddressKindAndContactProviders)
{
    TDmPelgrum* pel = DmPelgrum;
    pel->CdsTipoEndereco->Open();
    pel->CdsTipoEndereco->Append();
    pel->CdsTipoEndereco->FieldByName("ID")->SetAsInteger(3);
    pel->CdsTipoEndereco->FieldByName("DESCRICAO")->SetAsString("TRAVESSA");
    pel->CdsTipoEndereco->FieldByName("SIGLA")->SetAsString("TV");
    ASSERT_TRUE(GravaAlteracoes(pel->CdsTipoEndereco));
    EXPECT_EQ(Valor("select SIGLA from TIPOENDERECO where ID = 3").toString(), "TV");
    // The row saved through the main module is read back through the people module's own dataset,
    // so both must work on the same table.
    ASSERT_TRUE(DmClientes->Dados_TipoEnd());
    EXPECT_EQ(Coluna(DmClientes->CdsTipoEnd, "DESCRICAO"), QStringList({ "TRAVESSA" }));

    Executa("insert into CONTATO (ID, NOME, ATIVO) values (4, 'ANTIGO', 'T')");
    // The query selects by this parameter, so it has to be set before Open.
    pel->CdsContato->Params().ParamByName("pID")->SetAsInteger(4);
    pel->CdsContato->Open();
    // Stops here if the row was not found, as there would be nothing to edit.
    ASSERT_FALSE(pel->CdsContato->IsEmpty());
    pel->CdsContato->Edit();
    pel->CdsContato->FieldByName("NOME")->SetAsString("NOVO");
    ASSERT_TRUE(GravaAlteracoes(pel->CdsContato));
    // Read straight from the table, so the new name must have been written to the database and not
    // just held in the dataset.
    EXPECT_EQ(Valor("select NOME from CONTATO where ID = 4").toString(), "NOVO");
}

} // namespace
