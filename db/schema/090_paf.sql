-- PAF-ECF records kept in the database: the fiscal printer's reductions Z and their totalisers,
-- its document log, the daily totals by means of payment, the software house's technical data and
-- the printer link settings. Columns stay in their defined order: the row
-- signature walks them in that order.

-- One row per reduction Z.
CREATE TABLE REGISTRO60M (
  ID                 INTEGER NOT NULL,
  DATA_EMISSAO       TIMESTAMP,
  HORA_EMISSAO       TIMESTAMP,
  DATA_MOVIMENTO     TIMESTAMP,
  SERIAECF           VARCHAR(30),
  CONTADOR_REINICIO  INTEGER,
  CONTADOR_REDUCAO   INTEGER,
  COO_INICIAL        INTEGER,
  COO_FINAL          INTEGER,
  VENDA_BRUTA        DOUBLE PRECISION,
  GRANDE_TOTAL       DOUBLE PRECISION,
  CAIXA              VARCHAR(3),
  IDEMPRESA          INTEGER NOT NULL,
  MD5REGISTRO        VARCHAR(32),
  SINCRONIZADO       CHAR(1),
  AUTOMATICA         CHAR(1),
  CONSTRAINT PK_REGISTRO60M PRIMARY KEY (ID)
);
CREATE GENERATOR REGISTRO60M_ID;
CREATE INDEX IX_REGISTRO60M_SERIE_CRZ ON REGISTRO60M (SERIAECF, CONTADOR_REDUCAO);
CREATE INDEX IX_REGISTRO60M_DATA ON REGISTRO60M (DATA_MOVIMENTO);

-- The totalisers of one reduction Z; the reduction's identification is copied into each row.
CREATE TABLE REGISTRO60A (
  ID                 INTEGER NOT NULL,
  ID_REG60M          INTEGER,
  ALIQUOTA_TRIB      VARCHAR(20),
  TOTALIZADOR        DOUBLE PRECISION,
  CAIXA              VARCHAR(3),
  MD5REGISTRO        VARCHAR(32),
  DATA_EMISSAO       TIMESTAMP,
  HORA_EMISSAO       TIMESTAMP,
  DATA_MOVIMENTO     TIMESTAMP,
  SERIAECF           VARCHAR(30),
  CONTADOR_REINICIO  INTEGER,
  CONTADOR_REDUCAO   INTEGER,
  CONSTRAINT PK_REGISTRO60A PRIMARY KEY (ID)
);
CREATE GENERATOR REGISTRO60A_ID;
CREATE INDEX IX_REGISTRO60A_REG60M ON REGISTRO60A (ID_REG60M);

-- The day's total by means of payment and document kind (1 fiscal-printer coupon, 3 NFC-e).
CREATE TABLE PAF_REGISTRO_A2 (
  ID              INTEGER NOT NULL,
  DATA_MOVIMENTO  DATE,
  DESCRICAO       VARCHAR(25),
  COD_TIPO        INTEGER,
  VALOR           NUMERIC(15,2),
  MD5REGISTRO     VARCHAR(32),
  CONSTRAINT PK_PAF_REGISTRO_A2 PRIMARY KEY (ID)
);
CREATE GENERATOR PAF_REGISTRO_A2_ID;
CREATE INDEX IX_PAF_REGISTRO_A2_DIA ON PAF_REGISTRO_A2 (DATA_MOVIMENTO, DESCRICAO, COD_TIPO);

-- Every document the fiscal printer issued other than a reduction Z.
CREATE TABLE CONTROLEDOCECF (
  ID           INTEGER NOT NULL,
  COO          INTEGER,
  GNF          INTEGER,
  GRG          INTEGER,
  CDC          INTEGER,
  SIGLA        VARCHAR(2),
  DATA         TIMESTAMP,
  HORA         TIMESTAMP,
  CAIXA        VARCHAR(4),
  IDEMPRESA    INTEGER NOT NULL,
  MD5REGISTRO  VARCHAR(32),
  CONSTRAINT PK_CONTROLEDOCECF PRIMARY KEY (ID)
);
CREATE GENERATOR CONTROLEDOCECF_ID;
CREATE INDEX IX_CONTROLEDOCECF_DATA ON CONTROLEDOCECF (DATA);

-- Items of manual consumer invoices (series "D"), one row per item.
CREATE TABLE REGISTRO61 (
  ID             INTEGER NOT NULL,
  DATA_EMISSAO   TIMESTAMP,
  NUM_ORDEM      VARCHAR(10),
  SERIE          CHAR(2),
  IDPRODUTO      INTEGER,
  DESCRICAO      VARCHAR(50),
  MARCA          VARCHAR(20),
  TIPO           VARCHAR(20),
  MODELO         VARCHAR(20),
  ESPECIE        VARCHAR(20),
  QUANTIDADE     DOUBLE PRECISION,
  VALOR          DOUBLE PRECISION,
  TOTAL          DOUBLE PRECISION,
  CAIXA          VARCHAR(3),
  IDEMPRESA      INTEGER,
  ID_CLIENTE     INTEGER,
  CST            VARCHAR(3),
  CFOP           VARCHAR(4),
  BASE_ICMS      DOUBLE PRECISION,
  ALIQ_ICMS      DOUBLE PRECISION,
  VALOR_ICMS     DOUBLE PRECISION,
  VALOR_PIS      DOUBLE PRECISION,
  VALOR_COFINS   DOUBLE PRECISION,
  ID_BICO_PERDA  INTEGER,
  CONSTRAINT PK_REGISTRO61 PRIMARY KEY (ID)
);
CREATE GENERATOR REGISTRO61_ID;
CREATE INDEX IX_REGISTRO61_DATA ON REGISTRO61 (DATA_EMISSAO);

-- The software house and the application: one row.
CREATE TABLE DADOS_TECNICOS (
  ID                INTEGER NOT NULL,
  EMPRESA           VARCHAR(100),
  NR_LAUDO_TECNICO  VARCHAR(50),
  CNPJ              VARCHAR(36),
  INSCEST           VARCHAR(40),
  INSCMUN           VARCHAR(40),
  DENOMINACAO       VARCHAR(100),
  PAFECF            VARCHAR(40),
  VERSAO            VARCHAR(10),
  MD5               VARCHAR(64),
  VERSAO_ERPAFECF   VARCHAR(10),
  CONTATO           VARCHAR(40),
  ENDERECO          VARCHAR(200),
  TELEFONE          VARCHAR(30),
  MD5REGISTRO       VARCHAR(32),
  NUMSERFAB         VARCHAR(20),
  DATA_ESTOQUE      TIMESTAMP,
  HORA_ESTOQUE      TIMESTAMP,
  CIDADE            VARCHAR(20),
  UF                CHAR(2),
  CEP               VARCHAR(10),
  EMAIL             VARCHAR(100),
  SWH_ASSINATURA    VARCHAR(344),
  CONSTRAINT PK_DADOS_TECNICOS PRIMARY KEY (ID)
);
CREATE GENERATOR DADOS_TECNICOS_ID;

-- The fiscal printer's link settings; only the first row is used. Read at start-up when the
-- terminal file is missing.
CREATE TABLE CONFIG_PDV (
  NUMSERIE     VARCHAR(30),
  PORTA        VARCHAR(4),
  MODELO       INTEGER,
  BAUDRATE     INTEGER,
  DATABITS     INTEGER,
  PARITY       INTEGER,
  STOPBITS     INTEGER,
  HANDSHAKING  INTEGER,
  HARDFLOW     INTEGER,
  SOFTFLOW     INTEGER
);

-- Called after a reduction Z the printer issued on its own. The program itself stores every
-- reduction from the printer's last-Z data (marked automatic or not), and the database cannot
-- reach the printer, so there is nothing left for the database to record: the body is empty on
-- purpose, and the call only has to succeed.
SET TERM ^ ;
CREATE PROCEDURE PROC_GRAVA_REDZ_NAO_AUTOMATICA
AS
BEGIN
  EXIT;
END^
SET TERM ; ^
