-- Site database of ledora_autosave on Oracle.
-- Run as the account the program connects with (or grant it SELECT on all objects below and
-- INSERT, UPDATE on ledora). Every statement of the program is committed as it runs.

-- Price rows. Record numbers are meant to be unique, but duplicates occur and the duplicate check
-- repairs them, so rno carries no key.
CREATE TABLE ledora (
    rno         NUMBER(10),
    ocode       VARCHAR2(20),
    code        VARCHAR2(40),
    cost        NUMBER,
    vat         NUMBER,
    name        VARCHAR2(200),
    Tsize       VARCHAR2(200),
    company     VARCHAR2(200),
    detailsize  VARCHAR2(200),
    visible     VARCHAR2(1),
    ADDITEM     VARCHAR2(1),
    ADDITEMDAY  VARCHAR2(8)
);
CREATE INDEX ledora_rno_ix ON ledora (rno);
CREATE INDEX ledora_ocode_code_ix ON ledora (ocode, code);

-- Customer master; io 'O' or 'I' marks the customers whose delivery tables are searched.
CREATE TABLE vesk (
    ocode  VARCHAR2(20) NOT NULL,
    oname  VARCHAR2(200),
    io     VARCHAR2(1)
);
CREATE INDEX vesk_ocode_ix ON vesk (ocode);

-- Item master; the rows of kind s = 'G' give the item texts.
CREATE TABLE total (
    code        VARCHAR2(40) NOT NULL,
    s           VARCHAR2(1),
    name        VARCHAR2(200),
    tsize       VARCHAR2(200),
    company     VARCHAR2(200),
    detailsize  VARCHAR2(200)
);
CREATE INDEX total_code_ix ON total (code, s);

-- Record numbers. Start it above the highest rno already in ledora:
--   SELECT NVL(MAX(rno), 0) + 1 FROM ledora;
CREATE SEQUENCE LEDORA_rno START WITH 1 INCREMENT BY 1 NOCACHE;

-- One delivery table per customer, named OH followed by the customer code (letters, digits,
-- _ $ # only). Every customer of vesk with io 'O' or 'I' needs one. Replace 1001 by the code:
--
-- CREATE TABLE oh1001 (
--     ocode    VARCHAR2(20),
--     code     VARCHAR2(40),
--     rno      NUMBER(10),
--     dday     VARCHAR2(8),
--     many     NUMBER,
--     onecost  NUMBER,
--     vat      NUMBER
-- );
-- CREATE INDEX oh1001_ocode_code_ix ON oh1001 (ocode, code);
-- CREATE INDEX oh1001_rno_ix ON oh1001 (rno);
