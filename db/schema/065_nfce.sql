-- NFC-e issuing: document numbers per company, model and environment, the correction letters'
-- sequence, and the key an order's note was sent under before its answer came.

-- The last number drawn; one row per company, model ("55", "65") and environment (1, 2).
CREATE TABLE NFE_NUMERACAO (
  IDEMPRESA INTEGER NOT NULL,
  MODELO    VARCHAR(2) NOT NULL,
  AMBIENTE  INTEGER NOT NULL,
  NUMERO    INTEGER NOT NULL,
  CONSTRAINT PK_NFE_NUMERACAO PRIMARY KEY (IDEMPRESA, MODELO, AMBIENTE)
);

-- The row is updated before it is read, so a second terminal waits on its lock and never sees
-- the same number; the caller retries when that wait ends in an update conflict.
SET TERM ^ ;
CREATE PROCEDURE RETORNA_NUMERO_NFE (PIDEMPRESA INTEGER, PMODELO VARCHAR(2), PAMBIENTE INTEGER)
RETURNS (NUMERO_DOC INTEGER)
AS
BEGIN
  UPDATE NFE_NUMERACAO SET NUMERO = NUMERO + 1
  WHERE IDEMPRESA = :PIDEMPRESA AND MODELO = :PMODELO AND AMBIENTE = :PAMBIENTE
  RETURNING NUMERO INTO :NUMERO_DOC;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    NUMERO_DOC = 1;
    INSERT INTO NFE_NUMERACAO (IDEMPRESA, MODELO, AMBIENTE, NUMERO)
    VALUES (:PIDEMPRESA, :PMODELO, :PAMBIENTE, 1);
  END
  SUSPEND;
END^
SET TERM ; ^

CREATE GENERATOR SEQ_CARTA_CORRECAO;

-- The key of the note being sent, committed before the authorisation call and cleared when the
-- outcome is recorded: a restart asks the authority about it before sending anything. Outside the
-- order dataset, so outside the row signature.
ALTER TABLE PEDIDO ADD CHAVE_NFE_ENVIO VARCHAR(100);
