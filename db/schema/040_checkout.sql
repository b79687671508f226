-- Checkout: orders with their items, payments and item measurements, accounts receivable and
-- payable, cheques received, cash movements and restaurant tables. Columns stay in their defined
-- order: "select *" datasets and the row signature walk them in that order. The columns an order
-- row must have (customer, seller, company, ...) are required by the datasets that write them;
-- the tables only require the keys, so that imports and other writers may fill them in steps.

-- Order header. Its row signature (MD5REGISTRO) covers exactly the order dataset's columns, the
-- list ColunasAssinadasPedido builds for whoever signs or checks a header.
-- Signed, in this order: ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, DATA_PEDIDO, HORA_PEDIDO,
-- DATA_ENTREGA, HORA_ENTREGA, ID_CLASSIFICACAO, CONFIRMADA, ENTREGUE, VALOR, DESCONTO, ACRESCIMO,
-- OUTRAS_DESPESAS, VALOR_TOTAL, CANCELADO, ID_FORMAPAG, END_ENTREGA, NUM_END_ENTREGA,
-- COMPL_END_ENTREGA, BAIRRO_END_ENTREGA, CID_END_ENTREGA, UF_END_ENTREGA, CEP_END_ENTREGA, CLIENTE,
-- TIPODOC, TIPO_PEDIDO, VALOR_REAL, MARGEM_VENDA, VALOR_COMISSAO, TOTAL_GERAL, COO, CCF, GNF, DAV,
-- CNPJCPF, INSCEST, VALOR_TROCO, CAIXA, IDEMPRESA, DAV_IMPRESSO, NATOP, ALIQ_ICMS, BASE_ICMS,
-- VALOR_ICMS, ALIQ_ICMS_ST, BASE_ICMS_ST, VALOR_ICMS_ST, VALOR_PIS, VALOR_COFINS, VALOR_IPI,
-- MD5REGISTRO, NUMPV, CER, ID_MESA, ABASTECIMENTO, STATUS_ABASTEC, NUMSERIEECF, PLACA_VEIC,
-- ODOMETRO, CHAVE_NFE, STATUS_NFE, PROTOCOLO_NFE, RECIBO_NFE, DEVOLUCAO, NUMERO_DOC, SINCRONIZADO,
-- IDUSUARIOCANC, VALOR_CARGA_TRIB, NUMDAV, TIPO_FRETE, VALOR_FRETE, VALOR_SEGURO, VALOR_OUTROS,
-- BASE_ISS, VALOR_ISS, BASE_PIS, BASE_COFINS, BASE_IPI, IDPLANOCONTAS, IDCENTROCUSTO,
-- NFE_TIPOEMISS, NAUTORIZA_VIDALINK, NUM_LOTE, ARQUIVO_XML, VAL_CARGA_FED, VAL_CARGA_EST,
-- VAL_CARGA_MUN, NOTAMANUAL, COO_CONF_MESA, MODELO, DATA_AUTORIZA, HORA_AUTORIZA, OBSNFE_1,
-- OBSNFE_2, OBSNFE_3, OBSNFE_4, CODIGOSEFAZ, NUMEROSESSAO, CST, CFOP, HORA_SESSAO, SESSAO_CANC,
-- CHAVE_CANC, NCFE_SESSAO.
-- Left out, kept beside the signed row outside the dataset: CNPJ_OPERADORA, CAIXA_RESERVA,
-- CANC_PENDENTE, SERIE_CANC, CAIXA_CANC and CHAVE_NFE_ENVIO (added by 065_nfce); writing them
-- leaves the signature standing.
CREATE TABLE PEDIDO (
  ID                 INTEGER NOT NULL,
  PEDIDO_NUM         VARCHAR(10),
  IDCLIENTE          INTEGER,
  ID_VENDEDOR        INTEGER,
  DATA_PEDIDO        TIMESTAMP,
  HORA_PEDIDO        TIMESTAMP,
  DATA_ENTREGA       TIMESTAMP,
  HORA_ENTREGA       TIMESTAMP,
  ID_CLASSIFICACAO   INTEGER,
  CONFIRMADA         CHAR(1),
  ENTREGUE           CHAR(1),
  VALOR              DOUBLE PRECISION,
  DESCONTO           DOUBLE PRECISION,
  ACRESCIMO          DOUBLE PRECISION,
  OUTRAS_DESPESAS    DOUBLE PRECISION,
  VALOR_TOTAL        DOUBLE PRECISION,
  CANCELADO          CHAR(1),
  ID_FORMAPAG        INTEGER,
  END_ENTREGA        VARCHAR(30),
  NUM_END_ENTREGA    VARCHAR(10),
  COMPL_END_ENTREGA  VARCHAR(20),
  BAIRRO_END_ENTREGA VARCHAR(20),
  CID_END_ENTREGA    VARCHAR(20),
  UF_END_ENTREGA     CHAR(2),
  CEP_END_ENTREGA    VARCHAR(10),
  CLIENTE            VARCHAR(50),
  TIPODOC            INTEGER,
  TIPO_PEDIDO        INTEGER,
  VALOR_REAL         DOUBLE PRECISION,
  MARGEM_VENDA       DOUBLE PRECISION,
  VALOR_COMISSAO     DOUBLE PRECISION,
  TOTAL_GERAL        DOUBLE PRECISION,
  COO                INTEGER,
  CCF                INTEGER,
  GNF                INTEGER,
  DAV                VARCHAR(1),
  CNPJCPF            VARCHAR(18),
  INSCEST            VARCHAR(18),
  VALOR_TROCO        DOUBLE PRECISION,
  CAIXA              VARCHAR(3),
  IDEMPRESA          INTEGER,
  DAV_IMPRESSO       INTEGER,
  NATOP              VARCHAR(250),
  ALIQ_ICMS          DOUBLE PRECISION,
  BASE_ICMS          DOUBLE PRECISION,
  VALOR_ICMS         DOUBLE PRECISION,
  ALIQ_ICMS_ST       DOUBLE PRECISION,
  BASE_ICMS_ST       DOUBLE PRECISION,
  VALOR_ICMS_ST      DOUBLE PRECISION,
  VALOR_PIS          DOUBLE PRECISION,
  VALOR_COFINS       DOUBLE PRECISION,
  VALOR_IPI          DOUBLE PRECISION,
  MD5REGISTRO        VARCHAR(32),
  NUMPV              VARCHAR(10),
  CER                INTEGER,
  ID_MESA            INTEGER,
  ABASTECIMENTO      CHAR(1),
  STATUS_ABASTEC     INTEGER,
  NUMSERIEECF        VARCHAR(30),
  PLACA_VEIC         VARCHAR(7),
  ODOMETRO           VARCHAR(10),
  CHAVE_NFE          VARCHAR(100),
  STATUS_NFE         CHAR(3),
  PROTOCOLO_NFE      VARCHAR(100),
  RECIBO_NFE         VARCHAR(100),
  DEVOLUCAO          CHAR(1),
  NUMERO_DOC         VARCHAR(10),
  SINCRONIZADO       CHAR(1),
  IDUSUARIOCANC      INTEGER,
  VALOR_CARGA_TRIB   DOUBLE PRECISION,
  NUMDAV             VARCHAR(10),
  TIPO_FRETE         INTEGER,
  VALOR_FRETE        DOUBLE PRECISION,
  VALOR_SEGURO       DOUBLE PRECISION,
  VALOR_OUTROS       DOUBLE PRECISION,
  BASE_ISS           DOUBLE PRECISION,
  VALOR_ISS          DOUBLE PRECISION,
  BASE_PIS           DOUBLE PRECISION,
  BASE_COFINS        DOUBLE PRECISION,
  BASE_IPI           DOUBLE PRECISION,
  IDPLANOCONTAS      INTEGER,
  IDCENTROCUSTO      INTEGER,
  NFE_TIPOEMISS      INTEGER,
  NAUTORIZA_VIDALINK VARCHAR(20),
  NUM_LOTE           VARCHAR(20),
  ARQUIVO_XML        VARCHAR(512),
  VAL_CARGA_FED      DOUBLE PRECISION,
  VAL_CARGA_EST      DOUBLE PRECISION,
  VAL_CARGA_MUN      DOUBLE PRECISION,
  NOTAMANUAL         CHAR(1),
  COO_CONF_MESA      INTEGER,
  MODELO             CHAR(3),
  DATA_AUTORIZA      TIMESTAMP,
  HORA_AUTORIZA      TIMESTAMP,
  OBSNFE_1           VARCHAR(150),
  OBSNFE_2           VARCHAR(150),
  OBSNFE_3           VARCHAR(150),
  OBSNFE_4           VARCHAR(150),
  CODIGOSEFAZ        INTEGER,
  NUMEROSESSAO       INTEGER,
  -- Tax situation and operation code of the order as a whole, written by the order's tax
  -- calculation; sized as the item's own columns.
  CST                VARCHAR(3),
  CFOP               VARCHAR(4),
  CNPJ_OPERADORA     VARCHAR(14),
  -- The terminal whose sale screen took this pre-sale; null while it is free. Outside the order
  -- dataset, so outside the row signature: the claim is written without signing again.
  CAIXA_RESERVA      VARCHAR(3),
  -- The SAT session's companions, as text so that an order without them keeps its row signature:
  -- the terminal's moment when NUMEROSESSAO was committed (AAAAMMDDHHMMSS, as the CF-e's dEmi and
  -- hEmi), kept for the record only (the device's clock may be hours from the terminal's); and the
  -- cancellation CF-e's session and key, which the session rule must know as it knows the sale's.
  HORA_SESSAO        VARCHAR(14),
  SESSAO_CANC        VARCHAR(6),
  CHAVE_CANC         VARCHAR(44),
  -- The id of the supervisor who asked for the cancellation of the order's document (0: the
  -- program itself, undoing a sale), committed before the device, the authority or the printer is
  -- asked and cleared when its answer is recorded: a restart asks the document's keeper about it.
  -- Text, so that a null adds nothing to the row signature; outside the order dataset.
  CANC_PENDENTE      VARCHAR(11),
  -- Committed with NUMEROSESSAO: the device the session was sent to and the last CF-e number it
  -- had issued by then, as its operational status and its later answers told ("serie:numero";
  -- older rows may hold more pairs joined by ";", the first one the device's). A CF-e a session
  -- query finds is the order's only when that device numbered it after, whatever the clocks say.
  NCFE_SESSAO        VARCHAR(250),
  -- Committed with a SAT cancellation's request, beside CANC_PENDENTE: the serial of the device it
  -- was sent to (the terminal that holds that device now settles it, and no other device clears
  -- it) and the terminal where it was asked (whose till the sale's money leaves).
  SERIE_CANC         VARCHAR(9),
  CAIXA_CANC         VARCHAR(3),
  CONSTRAINT PK_PEDIDO PRIMARY KEY (ID)
);
CREATE GENERATOR PEDIDO_ID;
-- The sale's look-ups: by document number, by terminal and period (fiscal files), by COO.
CREATE INDEX IX_PEDIDO_PEDIDO_NUM ON PEDIDO (PEDIDO_NUM);
CREATE INDEX IX_PEDIDO_DATA_ENTREGA ON PEDIDO (DATA_ENTREGA);
CREATE INDEX IX_PEDIDO_COO ON PEDIDO (COO);
CREATE INDEX IX_PEDIDO_CAIXA ON PEDIDO (CAIXA);
-- The SAT session rule looks every drawn number up before the device is called.
CREATE INDEX IX_PEDIDO_NUMEROSESSAO ON PEDIDO (NUMEROSESSAO);
CREATE INDEX IX_PEDIDO_SESSAO_CANC ON PEDIDO (SESSAO_CANC);
-- A terminal's pending cancellation requests, found among all of its orders at the cost of the
-- few requests: only an order with a request has a key other than null.
CREATE INDEX IX_PEDIDO_CANC_PENDENTE ON PEDIDO COMPUTED BY (IIF(CANC_PENDENTE IS NULL, NULL, CAIXA));
-- The same requests by the device they were sent to, whichever terminal holds it now.
CREATE INDEX IX_PEDIDO_SERIE_CANC ON PEDIDO COMPUTED BY (IIF(CANC_PENDENTE IS NULL, NULL, SERIE_CANC));
-- One fiscal document, one order: no key stands on two orders. Orders without a document hold
-- null or an empty text (older code writes ''), which the index leaves out.
CREATE UNIQUE INDEX UQ_PEDIDO_CHAVE_NFE ON PEDIDO COMPUTED BY (NULLIF(TRIM(CHAVE_NFE), ''));
-- The same keys newest first: a device's last CF-e in the books is one key read back from a
-- number. The engine walks an index backwards only when it is built that way.
CREATE DESCENDING INDEX IX_PEDIDO_CHAVE_NFE_DESC ON PEDIDO COMPUTED BY (NULLIF(TRIM(CHAVE_NFE), ''));
-- A terminal's newest orders first: where its last thousand orders begin, read at that cost.
CREATE DESCENDING INDEX IX_PEDIDO_CAIXA_ID_DESC ON PEDIDO (CAIXA, ID);
-- A terminal's orders sent to the SAT whose answer never reached them, found at the cost of the
-- few: any other order has a key of null.
CREATE INDEX IX_PEDIDO_SESSAO_PENDENTE ON PEDIDO COMPUTED BY (IIF(NUMEROSESSAO > 0
  AND NULLIF(TRIM(CHAVE_NFE), '') IS NULL AND CANCELADO IS DISTINCT FROM 'S', CAIXA, NULL));
-- Pre-sale and DAV numbers, given once per order.
CREATE GENERATOR NUMPV_ID;
CREATE GENERATOR NUMDAV_ID;

-- Order items.
CREATE TABLE PEDIDO_ITENS (
  ID               INTEGER NOT NULL,
  IDPEDIDO         INTEGER,
  IDPRODUTO        INTEGER,
  DESCRICAO        VARCHAR(50),
  QUANTIDADE       DOUBLE PRECISION,
  VALOR            DOUBLE PRECISION,
  DESCONTO         DOUBLE PRECISION,
  ACRESCIMO        DOUBLE PRECISION,
  VALOR_TOTAL      DOUBLE PRECISION,
  MARGEM           DOUBLE PRECISION,
  VALOR_REAL       DOUBLE PRECISION,
  TIPOPROD         INTEGER,
  CANCELADO        CHAR(1),
  NUM_ITEM         INTEGER,
  EAN13            VARCHAR(14),
  CST              VARCHAR(3),
  CFOP             VARCHAR(4),
  ALIQ_ICMS        DOUBLE PRECISION,
  BASE_ICMS        DOUBLE PRECISION,
  VALOR_ICMS       DOUBLE PRECISION,
  REDUCAO_BASE     DOUBLE PRECISION,
  ALIQ_ICMS_ST     DOUBLE PRECISION,
  BASE_ICMS_ST     DOUBLE PRECISION,
  VALOR_ICMS_ST    DOUBLE PRECISION,
  VALOR_PIS        DOUBLE PRECISION,
  VALOR_COFINS     DOUBLE PRECISION,
  VALOR_IPI        DOUBLE PRECISION,
  MD5REGISTRO      VARCHAR(32),
  ID_BICO          INTEGER,
  ID_TANQUE        INTEGER,
  ID_BOMBA         INTEGER,
  EI               DOUBLE PRECISION,
  EF               DOUBLE PRECISION,
  MVA              DOUBLE PRECISION,
  ID_VENDEDOR      INTEGER,
  COO              INTEGER,
  CCF              INTEGER,
  GNF              INTEGER,
  NUMSERIEECF      VARCHAR(30),
  ID_ABASTECIMENTO INTEGER,
  ALIQ_PIS         DOUBLE PRECISION,
  ALIQ_COFINS      DOUBLE PRECISION,
  BASE_PIS         DOUBLE PRECISION,
  BASE_COFINS      DOUBLE PRECISION,
  ALIQ_IPI         DOUBLE PRECISION,
  BASE_IPI         DOUBLE PRECISION,
  CST_IPI          CHAR(2),
  CST_PIS          CHAR(2),
  CST_COFINS       CHAR(2),
  ALIQ_ISS         DOUBLE PRECISION,
  BASE_ISS         DOUBLE PRECISION,
  VALOR_ISS        DOUBLE PRECISION,
  UNIDADE          CHAR(3),
  VALOR_REENBOLSO  DOUBLE PRECISION,
  VALOR_SUBSIDIO   DOUBLE PRECISION,
  ID_BICO_PERDA    INTEGER,
  ID_COR           INTEGER,
  ID_TAMANHO       INTEGER,
  CSOSN            CHAR(3),
  -- What the item charged: QUANTIDADE x VALOR - DESCONTO + ACRESCIMO worked out exactly and cut to the
  -- terminal's decimals (ValorCobradoItem), set whenever the item is saved. Every total of the sale
  -- adds these. NULL on a row written without it: read as VALOR_TOTAL cut to the terminal's decimals.
  VALOR_COBRADO    NUMERIC(18,4),
  -- The item's share, in cents, of the sale's own discount and of its surcharge (PEDIDO.DESCONTO,
  -- PEDIDO.ACRESCIMO), by the one sharing rule over the items in ID order (ValoresDosItens), set when
  -- the payments are confirmed. NULL until then or on a row written without them: worked out by the
  -- same rule from the sale's rows when read.
  DESCONTO_RATEIO  NUMERIC(18,4),
  ACRESCIMO_RATEIO NUMERIC(18,4),
  CONSTRAINT PK_PEDIDO_ITENS PRIMARY KEY (ID)
);
CREATE GENERATOR PEDIDO_ITENS_ID;
CREATE INDEX IX_PEDIDO_ITENS_IDPEDIDO ON PEDIDO_ITENS (IDPEDIDO);
CREATE INDEX IX_PEDIDO_ITENS_IDPRODUTO ON PEDIDO_ITENS (IDPRODUTO);

-- Order payments.
CREATE TABLE PEDIDO_FORMAPAG (
  ID                INTEGER NOT NULL,
  IDPEDIDO          INTEGER,
  ID_FORMAPAG_CUPOM INTEGER,
  VALOR             DOUBLE PRECISION,
  TROCO             DOUBLE PRECISION,
  TIPO_DOCUMENTO    INTEGER,
  DESCRICAO         VARCHAR(20),
  CONFIRMADO        CHAR(1),
  MD5REGISTRO       VARCHAR(32),
  DESCONTO          DOUBLE PRECISION,
  COO               INTEGER,
  CCF               INTEGER,
  GNF               INTEGER,
  NUMSERIEECF       VARCHAR(30),
  VINCULAR          CHAR(1),
  TIPO_TEF          VARCHAR(10),
  NOME_REDE         VARCHAR(20),
  NSU_DOC           VARCHAR(10),
  PARCELAS_TEF      INTEGER,
  CNPJ_OPERADORA    VARCHAR(14),
  CONSTRAINT PK_PEDIDO_FORMAPAG PRIMARY KEY (ID)
);
CREATE GENERATOR PEDIDO_FORMAPAG_ID;
CREATE INDEX IX_PEDIDO_FORMAPAG_IDPEDIDO ON PEDIDO_FORMAPAG (IDPEDIDO);

-- Measurement of an item (beams and square metres).
CREATE TABLE PEDIDO_COMPOSICAO_ITEM (
  ID               INTEGER NOT NULL,
  ID_PEDIDO        INTEGER,
  ID_ITEMPEDIDO    INTEGER,
  QUANT_VIGAS      DOUBLE PRECISION,
  COMPRIMENTO_VIGA DOUBLE PRECISION,
  TOTAL_M2         DOUBLE PRECISION,
  VALOR_M2         DOUBLE PRECISION,
  CONSTRAINT PK_PEDIDO_COMPOSICAO_ITEM PRIMARY KEY (ID)
);
CREATE GENERATOR PEDIDO_COMPOSICAO_ITEM_ID;
CREATE INDEX IX_PEDIDO_COMP_ITEM ON PEDIDO_COMPOSICAO_ITEM (ID_PEDIDO, ID_ITEMPEDIDO);

-- Accounts receivable (TIPO 0) and payable (TIPO 1), one row per instalment.
CREATE TABLE CONTAS (
  ID              INTEGER NOT NULL,
  IDCONTATO       INTEGER,
  DATA_LANC       TIMESTAMP,
  ORIGEM          INTEGER,
  IDPEDIDO        INTEGER,
  TIPO            INTEGER,
  NUMCONTA        VARCHAR(10),
  SERIE           INTEGER,
  DATA_VENC       TIMESTAMP,
  DATA_QUIT       TIMESTAMP,
  VALOR_CONTA     DOUBLE PRECISION,
  VALOR_DESCONTO  DOUBLE PRECISION,
  VALOR_ACRESCIMO DOUBLE PRECISION,
  VALOR_QUITATO   DOUBLE PRECISION,
  STATUS          INTEGER,
  CONTATO         VARCHAR(50),
  DOC_CONTATO     VARCHAR(20),
  JUROS           DOUBLE PRECISION,
  MULTA           DOUBLE PRECISION,
  IDOS            INTEGER,
  IDEMPRESA       INTEGER,
  IDCTAVINCULADA  INTEGER,
  NOSSO_NUMERO    VARCHAR(30),
  BOLETO_IMPRESSO CHAR(3),
  REMESSA_ENVIADA CHAR(3),
  PARCELAS        INTEGER,
  CONSTRAINT PK_CONTAS PRIMARY KEY (ID)
);
CREATE GENERATOR CONTAS_ID;
CREATE INDEX IX_CONTAS_IDPEDIDO ON CONTAS (IDPEDIDO, TIPO);
CREATE INDEX IX_CONTAS_IDCTAVINCULADA ON CONTAS (IDCTAVINCULADA);
CREATE INDEX IX_CONTAS_NOSSO_NUMERO ON CONTAS (NOSSO_NUMERO);

-- Cheques received.
CREATE TABLE CHEQUES (
  ID                INTEGER NOT NULL,
  ID_CLIENTE        INTEGER,
  ID_PEDIDO         INTEGER,
  COD_BANCO         VARCHAR(10),
  NOME_BANCO        VARCHAR(50),
  NUM_CONTA         VARCHAR(20),
  NUM_CHEQUE        VARCHAR(10),
  AGENCIA           VARCHAR(10),
  EMITENTE          VARCHAR(50),
  CNPJ_CPF_EMITENTE VARCHAR(20),
  VALOR             DOUBLE PRECISION,
  DATA_EMISSAO      TIMESTAMP,
  BOM_PARA          TIMESTAMP,
  STATUS            INTEGER,
  DATA_CAD          TIMESTAMP,
  CLIENTE           VARCHAR(50),
  CONSTRAINT PK_CHEQUES PRIMARY KEY (ID)
);
CREATE GENERATOR CHEQUES_ID;

-- The unpaid remainder of a partial settlement: a new open account for the same contact,
-- document and due date, linked to the settled one, so that a reversal finds and removes it.
SET TERM ^ ;
CREATE PROCEDURE PROC_GRAVA_CONTA_PARCIAL (P_IDCONTA INTEGER, P_VALOR DOUBLE PRECISION)
AS
BEGIN
  INSERT INTO CONTAS (ID, IDCONTATO, DATA_LANC, ORIGEM, IDPEDIDO, TIPO, NUMCONTA, SERIE, DATA_VENC,
    VALOR_CONTA, VALOR_DESCONTO, VALOR_ACRESCIMO, VALOR_QUITATO, STATUS, CONTATO, DOC_CONTATO, JUROS,
    MULTA, IDOS, IDEMPRESA, IDCTAVINCULADA, NOSSO_NUMERO, PARCELAS)
  SELECT GEN_ID(CONTAS_ID, 1), C.IDCONTATO, CURRENT_DATE, C.ORIGEM, C.IDPEDIDO, C.TIPO, C.NUMCONTA,
    C.SERIE, C.DATA_VENC, :P_VALOR, 0, 0, 0, 0, C.CONTATO, C.DOC_CONTATO, 0, 0, C.IDOS, C.IDEMPRESA,
    C.ID, NULL, C.PARCELAS
  FROM CONTAS C
  WHERE C.ID = :P_IDCONTA;
END^
SET TERM ; ^

-- One register period of one terminal's till; open while DATA_FECHAMENTO is null.
CREATE TABLE CAIXA (
  ID                INTEGER NOT NULL,
  DATA_ABERTURA     TIMESTAMP,
  HORA_ABERTURA     TIMESTAMP,
  VALOR_ABERTURA    DOUBLE PRECISION,
  IDFUNC            INTEGER NOT NULL,
  DATA_FECHAMENTO   TIMESTAMP,
  HORA_FECHAMENTO   TIMESTAMP,
  VALOR_FECHAMENTO  DOUBLE PRECISION,
  FECHADO           CHAR(1),
  IDEMPRESA         INTEGER NOT NULL,
  CAIXA             VARCHAR(3),
  NUMSERIEFAB       VARCHAR(20),
  IDOPERADOR        INTEGER NOT NULL,
  VALOR_DINHEIRO    DOUBLE PRECISION,
  VALOR_CARTAO      DOUBLE PRECISION,
  VALOR_CHEQUE      DOUBLE PRECISION,
  VALOR_OUTROS      DOUBLE PRECISION,
  CONSTRAINT PK_CAIXA PRIMARY KEY (ID)
);
CREATE GENERATOR CAIXA_ID;
CREATE INDEX IX_CAIXA_ABERTURA ON CAIXA (DATA_ABERTURA);
CREATE INDEX IX_CAIXA_TERMINAL ON CAIXA (CAIXA, DATA_FECHAMENTO);

-- Money into (DC "C") or out of (DC "D") a register; VALOR is always positive.
CREATE TABLE CAIXA_MOV (
  ID          INTEGER NOT NULL,
  ID_CAIXA    INTEGER NOT NULL,
  DATA_MOV    TIMESTAMP,
  -- Wider than the 50 the other histories need: a cancellation's debit names the order (up to ten
  -- digits), the till that sold and the till it leaves, whole.
  HISTORICO   VARCHAR(60),
  ORIGEM      VARCHAR(20),
  DC          CHAR(1),
  VALOR       DOUBLE PRECISION,
  IDFUNC      INTEGER NOT NULL,
  IDPEDIDO    INTEGER,
  CONSTRAINT PK_CAIXA_MOV PRIMARY KEY (ID)
);
CREATE GENERATOR CAIXA_MOV_ID;
CREATE INDEX IX_CAIXA_MOV_CAIXA ON CAIXA_MOV (ID_CAIXA);
CREATE INDEX IX_CAIXA_MOV_DATA ON CAIXA_MOV (DATA_MOV);

-- Restaurant tables, their open accounts and the items consumed on them. Other programs open the
-- accounts and add the items; this one closes them into orders.
CREATE TABLE MESAS (
  ID          INTEGER NOT NULL,
  NUMERO_MESA VARCHAR(20),
  DESCRICAO   VARCHAR(50),
  CONSTRAINT PK_MESAS PRIMARY KEY (ID)
);
CREATE GENERATOR MESAS_ID;

CREATE TABLE MESAS_ABERTAS (
  ID              INTEGER NOT NULL,
  ID_MESA         INTEGER,
  DATA            TIMESTAMP,
  HORA            TIMESTAMP,
  VALOR           DOUBLE PRECISION,
  CER_CONFERENCIA INTEGER,
  STATUS          INTEGER,
  ID_MESA_ORIGEM  INTEGER,
  NUMERO_MESA     VARCHAR(20),
  COO             INTEGER,
  CONSTRAINT PK_MESAS_ABERTAS PRIMARY KEY (ID)
);
CREATE GENERATOR MESAS_ABERTAS_ID;
CREATE INDEX IX_MESAS_ABERTAS_NUMERO ON MESAS_ABERTAS (NUMERO_MESA, STATUS);

-- IDPEDIDO: the order that took the row when its table was closed; null while no order has.
CREATE TABLE MESAS_ITENS (
  ID               INTEGER NOT NULL,
  ID_MESA          INTEGER,
  ID_PRODUTO       INTEGER,
  QUANT            DOUBLE PRECISION,
  PRECO_UNIT       DOUBLE PRECISION,
  PRECO_TOTAL      DOUBLE PRECISION,
  CANCELADO        CHAR(1),
  ID_MESA_ORIGEM   INTEGER,
  DESCRICAO        VARCHAR(50),
  NUMERO_MESA_ORIG VARCHAR(20),
  IDPEDIDO         INTEGER,
  CONSTRAINT PK_MESAS_ITENS PRIMARY KEY (ID)
);
CREATE GENERATOR MESAS_ITENS_ID;
CREATE INDEX IX_MESAS_ITENS_ID_MESA ON MESAS_ITENS (ID_MESA);
CREATE INDEX IX_MESAS_ITENS_IDPEDIDO ON MESAS_ITENS (IDPEDIDO);

-- DAV numbers taken from pre-sale text files, written in the import's transaction: two terminals
-- reading one file at once meet on this key and only one of them creates the pre-sale.
CREATE TABLE DAV_IMPORTADO (
  IDEMPRESA INTEGER NOT NULL,
  NUMDAV    VARCHAR(10) NOT NULL,
  IDPEDIDO  INTEGER,
  CONSTRAINT PK_DAV_IMPORTADO PRIMARY KEY (IDEMPRESA, NUMDAV)
);

-- Prepaid phone top-ups sold through the TEF manager, one row per approved top-up.
CREATE TABLE RECARGAS (
  ID             INTEGER NOT NULL,
  DATA           DATE NOT NULL,
  HORA           TIME NOT NULL,
  DDD            VARCHAR(2) NOT NULL,
  CELULAR        VARCHAR(10) NOT NULL,
  VALOR          DOUBLE PRECISION NOT NULL,
  NSU            VARCHAR(10) NOT NULL,
  NOME_REDE      VARCHAR(20) NOT NULL,
  CAIXA          VARCHAR(3) NOT NULL,
  TIPO_DOCUMENTO INTEGER NOT NULL,
  CONSTRAINT PK_RECARGAS PRIMARY KEY (ID)
);
CREATE GENERATOR RECARGAS_ID;
CREATE INDEX IX_RECARGAS_CAIXA_DATA ON RECARGAS (CAIXA, DATA);
-- Nothing else keeps a contact that is still named elsewhere from being deleted; the indexes
-- keep the check from reading every order and account.
CREATE INDEX IX_PEDIDO_IDCLIENTE ON PEDIDO (IDCLIENTE);
CREATE INDEX IX_CONTAS_IDCONTATO ON CONTAS (IDCONTATO);
CREATE EXCEPTION E_CONTATO_EM_USO 'O contato está em uso e não pode ser excluído.';
SET TERM ^ ;
CREATE TRIGGER CONTATO_EM_USO FOR CONTATO BEFORE DELETE POSITION 0 AS
BEGIN
  IF (EXISTS (SELECT 1 FROM CONFIG WHERE CLIENTE_PADRAO = OLD.ID)) THEN
    EXCEPTION E_CONTATO_EM_USO 'O contato é o cliente padrão da configuração e não pode ser excluído.';
  IF (EXISTS (SELECT 1 FROM PEDIDO WHERE IDCLIENTE = OLD.ID)) THEN
    EXCEPTION E_CONTATO_EM_USO 'O contato possui pedidos e não pode ser excluído.';
  IF (EXISTS (SELECT 1 FROM CONTAS WHERE IDCONTATO = OLD.ID)) THEN
    EXCEPTION E_CONTATO_EM_USO 'O contato possui contas lançadas e não pode ser excluído.';
  IF (EXISTS (SELECT 1 FROM PRODUTO_FORNECEDOR WHERE IDFORNECEDOR = OLD.ID)) THEN
    EXCEPTION E_CONTATO_EM_USO 'O contato é fornecedor de produtos e não pode ser excluído.';
END^
SET TERM ; ^
