-- Site database of ledora_autosave as an SQLite file (demo, tests, small sites):
--   sqlite3 site.db < site-schema.sqlite.sql
-- Codes are TEXT, compared exactly (case and trailing blanks count), as Oracle compares VARCHAR2.

-- Price rows. Record numbers are meant to be unique, but duplicates occur and the duplicate check
-- repairs them, so rno carries no key.
CREATE TABLE ledora (
    rno         INTEGER,
    ocode       TEXT,
    code        TEXT,
    cost        NUMERIC,
    vat         NUMERIC,
    name        TEXT,
    Tsize       TEXT,
    company     TEXT,
    detailsize  TEXT,
    visible     TEXT,
    ADDITEM     TEXT,
    ADDITEMDAY  TEXT
);
CREATE INDEX ledora_rno_ix ON ledora (rno);
CREATE INDEX ledora_ocode_code_ix ON ledora (ocode, code);

-- Customer master; io 'O' or 'I' marks the customers whose delivery tables are searched.
CREATE TABLE vesk (
    ocode  TEXT NOT NULL,
    oname  TEXT,
    io     TEXT
);
CREATE INDEX vesk_ocode_ix ON vesk (ocode);

-- Item master; the rows of kind s = 'G' give the item texts.
CREATE TABLE total (
    code        TEXT NOT NULL,
    s           TEXT,
    name        TEXT,
    tsize       TEXT,
    company     TEXT,
    detailsize  TEXT
);
CREATE INDEX total_code_ix ON total (code, s);

-- The sequence LEDORA_rno as a one-row table: the program's "select LEDORA_rno.nextval ... from DUAL"
-- steps and reads it. Set value to the highest rno already in ledora:
--   UPDATE LEDORA_rno SET value = (SELECT IFNULL(MAX(rno), 0) FROM ledora);
CREATE TABLE LEDORA_rno (
    value  INTEGER NOT NULL
);
INSERT INTO LEDORA_rno (value) VALUES (0);

-- One delivery table per customer, named OH followed by the customer code (letters, digits,
-- _ $ # only). Every customer of vesk with io 'O' or 'I' needs one. Replace 1001 by the code:
--
-- CREATE TABLE oh1001 (
--     ocode    TEXT,
--     code     TEXT,
--     rno      INTEGER,
--     dday     TEXT,
--     many     NUMERIC,
--     onecost  NUMERIC,
--     vat      NUMERIC
-- );
-- CREATE INDEX oh1001_ocode_code_ix ON oh1001 (ocode, code);
-- CREATE INDEX oh1001_rno_ix ON oh1001 (rno);
