/* How much Debian's SQLite ODBC driver itself adds to reading rows, without the program: the
 * registration's delivery reads (every customer's whole delivery table, of which the job reads the
 * item code of each row), once through SQLite's own interface and once through the ODBC driver
 * manager and driver on the same file. Prints "sqlite SECONDS odbc SECONDS rows N".
 * Usage: odbc-floor SITE.db */
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#define MAX_STATEMENTS 100000

static char *statements[MAX_STATEMENTS];
static int count;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static void fail(const char *what)
{
    fprintf(stderr, "odbc-floor: %s\n", what);
    exit(1);
}

/* The registration's first read of each customer: the whole delivery table, ordered by rno. */
static void collect(sqlite3 *db)
{
    sqlite3_stmt *s;
    if (sqlite3_prepare_v2(db, "select ocode from vesk where io in ('O','I')", -1, &s, 0) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    while (sqlite3_step(s) == SQLITE_ROW && count < MAX_STATEMENTS) {
        const char *ocode = (const char *)sqlite3_column_text(s, 0);
        char *text = malloc(strlen(ocode) * 2 + 64);
        sprintf(text, "select * from OH%s where ocode = '%s' order by rno", ocode, ocode);
        statements[count++] = text;
    }
    sqlite3_finalize(s);
}

static long bySqlite(sqlite3 *db)
{
    long rows = 0;
    for (int i = 0; i < count; ++i) {
        sqlite3_stmt *s;
        if (sqlite3_prepare_v2(db, statements[i], -1, &s, 0) != SQLITE_OK)
            continue; /* a customer without a table: the program reports it, the floor skips it */
        int code = -1;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_stricmp(sqlite3_column_name(s, c), "code") == 0)
                code = c;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            if (code >= 0)
                sqlite3_column_text(s, code);
        }
        sqlite3_finalize(s);
    }
    return rows;
}

static long byOdbc(const char *file)
{
    SQLHENV env;
    SQLHDBC dbc;
    char connection[4096];
    long rows = 0;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    snprintf(connection, sizeof connection, "DRIVER=SQLite3;Database=%s", file);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, 0, (SQLCHAR *)connection, SQL_NTS, 0, 0, 0, SQL_DRIVER_NOPROMPT)))
        fail("cannot connect through the SQLite3 ODBC driver");
    for (int i = 0; i < count; ++i) {
        SQLHSTMT st;
        SQLSMALLINT columns = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)statements[i], SQL_NTS)) && SQL_SUCCEEDED(SQLNumResultCols(st, &columns))) {
            SQLUSMALLINT code = 0;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                SQLCHAR name[128];
                SQLSMALLINT length, type, digits, nullable;
                SQLULEN size;
                SQLDescribeCol(st, c, name, sizeof name, &length, &type, &size, &digits, &nullable);
                if (strcasecmp((const char *)name, "code") == 0)
                    code = c;
            }
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                ++rows;
                if (code > 0) {
                    SQLWCHAR text[512];
                    SQLLEN indicator;
                    SQLGetData(st, code, SQL_C_WCHAR, text, sizeof text, &indicator);
                }
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

int main(int argc, char **argv)
{
    sqlite3 *db;
    if (argc != 2)
        fail("usage: odbc-floor SITE.db");
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, 0) != SQLITE_OK)
        fail("cannot open the site");
    collect(db);
    double start = now();
    const long direct = bySqlite(db);
    const double sqliteSeconds = now() - start;
    sqlite3_close(db);
    start = now();
    const long viaOdbc = byOdbc(argv[1]);
    const double odbcSeconds = now() - start;
    if (direct != viaOdbc)
        fail("the two ways read different numbers of rows");
    printf("sqlite %.2f odbc %.2f rows %ld\n", sqliteSeconds, odbcSeconds, direct);
    return 0;
}
