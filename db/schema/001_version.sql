-- The version of this schema, one row written by tivenco-initdb with the number the program
-- requires. DEMO = 'S' marks the demo shop, the only database ./run may re-create.
CREATE TABLE VERSAO_BANCO (
  VERSAO INTEGER NOT NULL,
  DEMO CHAR(1) DEFAULT 'N' NOT NULL
);
