-- Site database of ledora_autosave on PostgreSQL, reached through psqlODBC
-- (server field: odbc:Driver=PostgreSQL Unicode;Server=HOST;Port=5432;Database=NAME).
-- Run as the account the program connects with (or grant it SELECT on all objects below, INSERT,
-- UPDATE on ledora and USAGE on the sequence):
--   psql -h HOST -U harbotex -d NAME -f site-schema.postgresql.sql
-- Codes are varchar, compared exactly (case and trailing blanks count), as Oracle compares VARCHAR2.
-- Unquoted names fold to lower case, so OH1001 and oh1001 name one table, as on Oracle.

-- Price rows. Record numbers are meant to be unique, but duplicates occur and the duplicate check
-- repairs them, so rno carries no key.
CREATE TABLE ledora (
    rno         integer,
    ocode       varchar(20),
    code        varchar(40),
    cost        numeric,
    vat         numeric,
    name        varchar(200),
    Tsize       varchar(200),
    company     varchar(200),
    detailsize  varchar(200),
    visible     varchar(1),
    ADDITEM     varchar(1),
    ADDITEMDAY  varchar(8)
);
CREATE INDEX ledora_rno_ix ON ledora (rno);
CREATE INDEX ledora_ocode_code_ix ON ledora (ocode, code);

-- Customer master; io 'O' or 'I' marks the customers whose delivery tables are searched.
CREATE TABLE vesk (
    ocode  varchar(20) NOT NULL,
    oname  varchar(200),
    io     varchar(1)
);
CREATE INDEX vesk_ocode_ix ON vesk (ocode);

-- Item master; the rows of kind s = 'G' give the item texts.
CREATE TABLE total (
    code        varchar(40) NOT NULL,
    s           varchar(1),
    name        varchar(200),
    tsize       varchar(200),
    company     varchar(200),
    detailsize  varchar(200)
);
CREATE INDEX total_code_ix ON total (code, s);

-- Record numbers: the program's "select LEDORA_rno.nextval mDATA from DUAL" draws from it. Start it
-- above the highest rno already in ledora:
--   SELECT setval('ledora_rno', (SELECT coalesce(max(rno), 0) + 1 FROM ledora), false);
CREATE SEQUENCE ledora_rno AS integer START WITH 1 INCREMENT BY 1;

-- One delivery table per customer, named OH followed by the customer code (letters, digits,
-- _ $ # only). Every customer of vesk with io 'O' or 'I' needs one. Replace 1001 by the code:
--
-- CREATE TABLE oh1001 (
--     ocode    varchar(20),
--     code     varchar(40),
--     rno      integer,
--     dday     varchar(8),
--     many     numeric,
--     onecost  numeric,
--     vat      numeric
-- );
-- CREATE INDEX oh1001_ocode_code_ix ON oh1001 (ocode, code);
-- CREATE INDEX oh1001_rno_ix ON oh1001 (rno);
