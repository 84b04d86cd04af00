-- Fixtures of the local test server, loaded by tests/server/reset as root.
-- Dates are relative to the moment of the reset (NOW()), so both list
-- colours show whatever day the tests run.
--
-- Lending schemas (SHOW DATABASES order):
--   zorvsoftdb_broken    branch "Mati Branch"; has no trx_ledger table, so its
--                        list row is "zorvsoftdb_broken - Corrupted" / N/A.
--   zorvsoftdb_empty     branch "Butuan Branch"; trx_ledger has no rows:
--                        empty Latest Entry and Date Entry, clRed.
--   zorvsoftdb_fresh     branches id 1 "Tagum Branch", id 2 "Annex Office"
--                        (first branch = lowest id, not first by name).
--                        Newest ledger row of code 31000032: id 20, trx_ref
--                        "TAGUM-REMITTANCE-2026-000123-LONGREF" (36 chars, cut
--                        to "TAGUM-REMITTANCE-2026-000" at 25), trx_date and
--                        encode_date two days old: clGreen. A later row (id 21)
--                        of another code is dated now. Also holds the summary
--                        report data below.
--   zorvsoftdb_nobranch  branch table empty: no list row at all; has a fresh
--                        ledger row of code 31000032.
--   zorvsoftdb_stale     branch "Davao Branch". Code 31000032 rows: id 1
--                        "DAV-0001" one day old, id 2 "DAV-0002" four days old
--                        (highest id, so clRed). Id 3 is of another code and
--                        dated now.
-- List sorted by branch name: Butuan Branch (empty), Davao Branch (stale),
-- Tagum Branch (fresh), zorvsoftdb_broken - Corrupted; four rows.
--
-- Point-of-sale schemas: zorvposdb_cafe, zorvposdb_store (one table `item`).
--
-- Summary report of zorvsoftdb_fresh, all-classes form / class 12 "Current":
--   financed 89000.00 / 48000.00, receivable 53000.00 / 44500.00,
--   payment 16900.00 / 3400.00, collection 3150.00 / 2400.00,
--   overdue 200.00 / 150.00, DP 15000.00 / 13000.00,
--   Debit 75000.00 / 48000.00, Rebate 325.00 / 300.00.
--   Class 13 "Reposessed" has no accounts: money totals and DP NULL, Debit and
--   Rebate 0. Class 18 "Bad AR" has only an inactive account: money totals and
--   DP NULL, Rebate 0, Debit 5000.00. Class 68 "Other Branch" has the one
--   active account without a terminal.
--   Counts (any form), each class its own: badar 1, current 2, cash 3,
--   brandnew 4, secondhand 5, bnreturned 6, compservice 7, employee 8,
--   history 9, otherbranch 10, otherterminal 11, pending 12,
--   pendinghistory 13, reposold 14, returned 15; reposessed 0.
--   Lookups: mapcurrent "Current", mapreposessed "Reposessed", mapcash "Cash",
--   mapbadar "Bad AR", maphistory "History", mapbnreturnedunits "BN Returned",
--   mapotherbranch "Other Branch", mapcompanyservice "Comp Service",
--   mapreposold "Repo Sold"; the other four are NULL.
--   Classes (acct_attrib type_id 2, in id order): 12 Current, 13 Reposessed,
--   14 History, 15 Cash, 16 Pending, 17 Comp Service, 18 Bad AR, 19 Employee,
--   20 Brand New, 21 Second Hand, 68 Other Branch, 78 Other Terminal,
--   79 Pending History, 96 Repo Sold, 97 BN Returned, 99 Returned.
--   Ledger rows dated the last day of the previous month count in receivable
--   but not in collection (the month is that of the reset).
--   Users: 1 Reyes Ana, 2 Cruz Ben. geo_zone: three rows.
--   zorvsoftdb_nobranch has no acct_attrib rows: no classes to choose.

-- `reset --lending-schemas N` adds zorvsoftdb_bench0001... with branch
-- "Bench Branch 0001"... and one ledger row of code 31000032, i % 6 days old.
--
-- Every lending schema but zorvsoftdb_broken has the tables branch,
-- trx_ledger, acct, acct_attrib, trx_code, user and geo_zone.

CREATE DATABASE zorvsoftdb_fresh;

CREATE TABLE zorvsoftdb_fresh.branch (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  code VARCHAR(20) NOT NULL DEFAULT '',
  description VARCHAR(255) DEFAULT NULL
);

CREATE TABLE zorvsoftdb_fresh.trx_ledger (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  trx_code_id INT NOT NULL,
  trx_ref VARCHAR(64) DEFAULT NULL,
  lnk_acct_code VARCHAR(20) DEFAULT NULL,
  trx_date DATETIME DEFAULT NULL,
  trx_debit DECIMAL(14,2) NOT NULL DEFAULT 0,
  trx_credit DECIMAL(14,2) NOT NULL DEFAULT 0,
  trx_amt DECIMAL(14,2) NOT NULL DEFAULT 0,
  trx_amtdue DECIMAL(14,2) NOT NULL DEFAULT 0,
  trx_rebate DECIMAL(14,2) NOT NULL DEFAULT 0,
  trx_interest DECIMAL(14,2) NOT NULL DEFAULT 0,
  tactive TINYINT NOT NULL DEFAULT 1,
  encode_date DATETIME DEFAULT NULL,
  KEY trx_code_id (trx_code_id),
  KEY lnk_acct_code (lnk_acct_code)
);

CREATE TABLE zorvsoftdb_fresh.acct (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  code VARCHAR(20) NOT NULL,
  description VARCHAR(255) DEFAULT NULL,
  class_id INT DEFAULT NULL,
  terminal_id INT DEFAULT NULL,
  condition_id INT DEFAULT NULL,
  tactive TINYINT NOT NULL DEFAULT 1,
  ar_due DECIMAL(14,2) NOT NULL DEFAULT 0,
  ar_term INT NOT NULL DEFAULT 0,
  ar_dp DECIMAL(14,2) NOT NULL DEFAULT 0,
  ar_rebate DECIMAL(14,2) NOT NULL DEFAULT 0,
  ar_invdate DATETIME DEFAULT NULL,
  encode_date DATETIME DEFAULT NULL,
  update_date DATETIME DEFAULT NULL,
  encode_id INT DEFAULT NULL,
  update_id INT DEFAULT NULL,
  UNIQUE KEY code (code)
);

CREATE TABLE zorvsoftdb_fresh.acct_attrib (
  id INT NOT NULL PRIMARY KEY,
  type_id INT NOT NULL,
  description VARCHAR(255) DEFAULT NULL,
  tactive TINYINT NOT NULL DEFAULT 1
);

CREATE TABLE zorvsoftdb_fresh.trx_code (
  id INT NOT NULL PRIMARY KEY,
  acct_class_id INT DEFAULT NULL,
  description VARCHAR(255) DEFAULT NULL
);

CREATE TABLE zorvsoftdb_fresh.`user` (
  id INT NOT NULL PRIMARY KEY,
  username VARCHAR(64) NOT NULL,
  lname VARCHAR(64) DEFAULT NULL,
  fname VARCHAR(64) DEFAULT NULL
);

CREATE TABLE zorvsoftdb_fresh.geo_zone (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  description VARCHAR(255) DEFAULT NULL,
  parent_id INT DEFAULT NULL
);

-- Shared reference rows, copied into the other lending schemas below.
INSERT INTO zorvsoftdb_fresh.acct_attrib (id, type_id, description, tactive) VALUES
  (12, 2, 'Current', 1),
  (13, 2, 'Reposessed', 1),
  (15, 2, 'Cash', 1),
  (18, 2, 'Bad AR', 1),
  (20, 2, 'Brand New', 1),
  (21, 2, 'Second Hand', 1),
  (14, 2, 'History', 1),
  (16, 2, 'Pending', 1),
  (17, 2, 'Comp Service', 1),
  (19, 2, 'Employee', 1),
  (68, 2, 'Other Branch', 1),
  (78, 2, 'Other Terminal', 1),
  (79, 2, 'Pending History', 1),
  (96, 2, 'Repo Sold', 1),
  (97, 2, 'BN Returned', 1),
  (99, 2, 'Returned', 1),
  (201, 3, 'Main Terminal', 1),
  (202, 3, 'Annex Terminal', 1),
  (301, 4, 'NEW MOTORCYCLE', 1),
  (302, 4, 'OLD MOTORCYCLE', 1);

INSERT INTO zorvsoftdb_fresh.trx_code (id, acct_class_id, description) VALUES
  (31000032, NULL, 'Branch remittance'),
  (31000010, 12, 'Sale'),
  (31000020, 12, 'Payment'),
  (31002086, 12, 'Current map'),
  (31000008, 13, 'Reposessed map'),
  (31003173, 15, 'Cash map'),
  (31001909, 18, 'Bad AR map'),
  (31003200, 14, 'History map'),
  (31003175, 97, 'BN returned map'),
  (31003205, 68, 'Other branch map'),
  (31003170, 17, 'Company service map'),
  (31000013, 96, 'Repo sold map');

INSERT INTO zorvsoftdb_fresh.`user` (id, username, lname, fname) VALUES
  (1, 'admin', 'Reyes', 'Ana'),
  (2, 'clerk', 'Cruz', 'Ben');

INSERT INTO zorvsoftdb_fresh.geo_zone (id, description, parent_id) VALUES
  (1, 'Mindanao', NULL),
  (2, 'Davao Region', 1),
  (3, 'Caraga', 1);

-- zorvsoftdb_fresh ---------------------------------------------------------

INSERT INTO zorvsoftdb_fresh.branch (id, code, description) VALUES
  (1, 'TAG', 'Tagum Branch'),
  (2, 'ANX', 'Annex Office');

SET @month_start = CAST(DATE_FORMAT(NOW(), '%Y-%m-01') AS DATETIME);
SET @last_month = @month_start - INTERVAL 1 HOUR;

-- Accounts: code, class, terminal, condition, active, due x term, dp, rebate.
INSERT INTO zorvsoftdb_fresh.acct
  (id, code, description, class_id, terminal_id, condition_id, tactive,
   ar_due, ar_term, ar_dp, ar_rebate, ar_invdate, encode_date, update_date, encode_id, update_id) VALUES
  (1, 'A-0001', 'Dela Cruz, Juan',  12, 201, 301, 1, 1000, 12, 5000, 100, @month_start, @month_start, NULL, 1, NULL),
  (2, 'A-0002', 'Santos, Maria',    12, 202, 302, 1, 1500, 24, 8000, 200, @month_start - INTERVAL 3 MONTH, @month_start - INTERVAL 3 MONTH, @month_start, 1, 2),
  (3, 'A-0003', 'Garcia, Pedro',    15, 201, 301, 1, 2000,  6,    0,   0, @month_start - INTERVAL 12 MONTH, @month_start - INTERVAL 12 MONTH, NULL, 2, NULL),
  (4, 'A-0004', 'Lopez, Carlos',    18, 201, 302, 0,  500, 10, 1000,  50, @month_start - INTERVAL 24 MONTH, @month_start - INTERVAL 24 MONTH, NULL, 1, NULL),
  (5, 'A-0005', 'Ramos, Elena',     20, 202, 301, 1, 1000, 10,    0,   0, @month_start - INTERVAL 6 MONTH, @month_start - INTERVAL 6 MONTH, NULL, 2, NULL),
  (6, 'A-0006', 'Torres, Luis',     21, 202, 302, 1,  400, 25,    0,   0, @month_start - INTERVAL 6 MONTH, @month_start - INTERVAL 6 MONTH, NULL, 2, NULL);

INSERT INTO zorvsoftdb_fresh.trx_ledger
  (id, trx_code_id, trx_ref, lnk_acct_code, trx_date, trx_debit, trx_credit, trx_amt, trx_amtdue, trx_rebate, trx_interest, tactive, encode_date) VALUES
  (1,  31000032, 'TAG-0001', NULL, NOW() - INTERVAL 10 DAY, 0, 0, 0, 0, 0, 0, 1, NOW() - INTERVAL 10 DAY),
  (2,  31000010, 'SI-0001', 'A-0001', @month_start - INTERVAL 3 MONTH, 12000, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 3 MONTH),
  (3,  31000020, 'OR-0001', 'A-0001', @last_month, 0, 1000, 1000, 1000, 0, 0, 1, @last_month),
  (4,  31000020, 'OR-0002', 'A-0001', @month_start, 0, 1000, 1000, 1100, 0, 0, 1, @month_start),
  (5,  31000010, 'SI-0002', 'A-0002', @month_start - INTERVAL 3 MONTH, 36000, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 3 MONTH),
  (6,  31000020, 'OR-0003', 'A-0002', @month_start, 0, 1500, 1400, 1500, 100, 50, 1, @month_start),
  (7,  31000010, 'SI-0099', 'A-0002', @month_start, 999, 0, 0, 0, 0, 0, 0, @month_start),
  (8,  31000010, 'SI-0003', 'A-0003', @month_start - INTERVAL 12 MONTH, 12000, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 12 MONTH),
  (9,  31000020, 'OR-0004', 'A-0003', @month_start - INTERVAL 11 MONTH, 0, 12000, 12000, 12000, 0, 0, 1, @month_start - INTERVAL 11 MONTH),
  (10, 31000010, 'SI-0004', 'A-0004', @month_start - INTERVAL 24 MONTH, 5000, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 24 MONTH),
  (11, 31000010, 'SI-0005', 'A-0005', @month_start - INTERVAL 6 MONTH, 1000, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 6 MONTH),
  (12, 31000010, 'SI-0006', 'A-0006', @month_start - INTERVAL 6 MONTH, 0, 0, 0, 0, 0, 0, 1, @month_start - INTERVAL 6 MONTH),
  (20, 31000032, 'TAGUM-REMITTANCE-2026-000123-LONGREF', NULL, NOW() - INTERVAL 2 DAY, 0, 0, 0, 0, 0, 0, 1, NOW() - INTERVAL 2 DAY),
  (21, 31000020, 'OR-0005', NULL, NOW(), 0, 0, 0, 0, 0, 0, 1, NOW());

-- An active account without a terminal, in class 68 "Other Branch": sold in
-- the previous month, paid once then and once in the current month.
INSERT INTO zorvsoftdb_fresh.acct
  (id, code, description, class_id, terminal_id, condition_id, tactive,
   ar_due, ar_term, ar_dp, ar_rebate, ar_invdate, encode_date, update_date, encode_id, update_id) VALUES
  (7, 'A-0007', 'Navarro, Jose', 68, NULL, 302, 1, 750, 12, 2000, 25, @last_month, @last_month, NOW(), 2, 1);

INSERT INTO zorvsoftdb_fresh.trx_ledger
  (id, trx_code_id, trx_ref, lnk_acct_code, trx_date, trx_debit, trx_credit, trx_amt, trx_amtdue, trx_rebate, trx_interest, tactive, encode_date) VALUES
  (30, 31000010, 'SI-0007', 'A-0007', @last_month - INTERVAL 1 DAY, 9000, 0, 0, 0, 0, 0, 1, @last_month - INTERVAL 1 DAY),
  (31, 31000020, 'OR-0007', 'A-0007', @last_month, 0, 750, 750, 750, 0, 0, 1, @last_month),
  (32, 31000020, 'OR-0008', 'A-0007', @month_start, 0, 750, 750, 800, 0, 0, 1, @month_start);

-- Inactive accounts, so that every class of the count grid holds a number
-- of accounts of its own (with the accounts above: Bad AR 1, Current 2,
-- Cash 3, Brand New 4, Second Hand 5, BN Returned 6, Comp Service 7,
-- Employee 8, History 9, Other Branch 10, Other Terminal 11, Pending 12,
-- Pending History 13, Repo Sold 14, Returned 15). Being inactive and without
-- ledger rows they leave every money figure alone.
INSERT INTO zorvsoftdb_fresh.acct (code, description, class_id, tactive, ar_due, ar_term, ar_dp, ar_rebate)
SELECT CONCAT('F-', fill.class_id, '-', seq.seq), CONCAT('Filler ', seq.seq), fill.class_id, 0, 100, 10, 100, 10
FROM (SELECT 15 AS class_id, 2 AS n UNION ALL SELECT 20, 3 UNION ALL SELECT 21, 4 UNION ALL SELECT 97, 6
      UNION ALL SELECT 17, 7 UNION ALL SELECT 19, 8 UNION ALL SELECT 14, 9 UNION ALL SELECT 68, 9
      UNION ALL SELECT 78, 11 UNION ALL SELECT 16, 12 UNION ALL SELECT 79, 13 UNION ALL SELECT 96, 14
      UNION ALL SELECT 99, 15) AS fill
JOIN zorvsoftdb_fresh.seq_1_to_15 AS seq ON seq.seq <= fill.n;

-- zorvsoftdb_stale ---------------------------------------------------------

CREATE DATABASE zorvsoftdb_stale;
CREATE TABLE zorvsoftdb_stale.branch LIKE zorvsoftdb_fresh.branch;
CREATE TABLE zorvsoftdb_stale.trx_ledger LIKE zorvsoftdb_fresh.trx_ledger;
CREATE TABLE zorvsoftdb_stale.acct LIKE zorvsoftdb_fresh.acct;
CREATE TABLE zorvsoftdb_stale.acct_attrib LIKE zorvsoftdb_fresh.acct_attrib;
CREATE TABLE zorvsoftdb_stale.trx_code LIKE zorvsoftdb_fresh.trx_code;
CREATE TABLE zorvsoftdb_stale.`user` LIKE zorvsoftdb_fresh.`user`;
CREATE TABLE zorvsoftdb_stale.geo_zone LIKE zorvsoftdb_fresh.geo_zone;
INSERT INTO zorvsoftdb_stale.acct_attrib SELECT * FROM zorvsoftdb_fresh.acct_attrib;
INSERT INTO zorvsoftdb_stale.trx_code SELECT * FROM zorvsoftdb_fresh.trx_code;
INSERT INTO zorvsoftdb_stale.`user` SELECT * FROM zorvsoftdb_fresh.`user`;
INSERT INTO zorvsoftdb_stale.geo_zone SELECT * FROM zorvsoftdb_fresh.geo_zone;

INSERT INTO zorvsoftdb_stale.branch (id, code, description) VALUES (1, 'DAV', 'Davao Branch');
INSERT INTO zorvsoftdb_stale.acct (id, code, description, class_id, terminal_id, condition_id, tactive, ar_due, ar_term, ar_invdate) VALUES
  (1, 'D-0001', 'Villanueva, Rosa', 12, 201, 301, 1, 800, 12, NOW() - INTERVAL 5 MONTH);
INSERT INTO zorvsoftdb_stale.trx_ledger (id, trx_code_id, trx_ref, lnk_acct_code, trx_date, trx_debit, encode_date) VALUES
  (1, 31000032, 'DAV-0001', NULL, NOW() - INTERVAL 1 DAY, 0, NOW() - INTERVAL 1 DAY),
  (2, 31000032, 'DAV-0002', NULL, NOW() - INTERVAL 4 DAY, 0, NOW() - INTERVAL 4 DAY),
  (3, 31000010, 'DAV-SALE-0003', 'D-0001', NOW(), 9600, NOW());

-- zorvsoftdb_empty ---------------------------------------------------------

CREATE DATABASE zorvsoftdb_empty;
CREATE TABLE zorvsoftdb_empty.branch LIKE zorvsoftdb_fresh.branch;
CREATE TABLE zorvsoftdb_empty.trx_ledger LIKE zorvsoftdb_fresh.trx_ledger;
CREATE TABLE zorvsoftdb_empty.acct LIKE zorvsoftdb_fresh.acct;
CREATE TABLE zorvsoftdb_empty.acct_attrib LIKE zorvsoftdb_fresh.acct_attrib;
CREATE TABLE zorvsoftdb_empty.trx_code LIKE zorvsoftdb_fresh.trx_code;
CREATE TABLE zorvsoftdb_empty.`user` LIKE zorvsoftdb_fresh.`user`;
CREATE TABLE zorvsoftdb_empty.geo_zone LIKE zorvsoftdb_fresh.geo_zone;
INSERT INTO zorvsoftdb_empty.acct_attrib SELECT * FROM zorvsoftdb_fresh.acct_attrib;
INSERT INTO zorvsoftdb_empty.trx_code SELECT * FROM zorvsoftdb_fresh.trx_code;
INSERT INTO zorvsoftdb_empty.branch (id, code, description) VALUES (1, 'BTN', 'Butuan Branch');

-- zorvsoftdb_broken: no trx_ledger -----------------------------------------

CREATE DATABASE zorvsoftdb_broken;
CREATE TABLE zorvsoftdb_broken.branch LIKE zorvsoftdb_fresh.branch;
CREATE TABLE zorvsoftdb_broken.acct LIKE zorvsoftdb_fresh.acct;
CREATE TABLE zorvsoftdb_broken.acct_attrib LIKE zorvsoftdb_fresh.acct_attrib;
CREATE TABLE zorvsoftdb_broken.trx_code LIKE zorvsoftdb_fresh.trx_code;
CREATE TABLE zorvsoftdb_broken.`user` LIKE zorvsoftdb_fresh.`user`;
CREATE TABLE zorvsoftdb_broken.geo_zone LIKE zorvsoftdb_fresh.geo_zone;
INSERT INTO zorvsoftdb_broken.branch (id, code, description) VALUES (1, 'MTI', 'Mati Branch');

-- zorvsoftdb_nobranch: empty branch table -----------------------------------

CREATE DATABASE zorvsoftdb_nobranch;
CREATE TABLE zorvsoftdb_nobranch.branch LIKE zorvsoftdb_fresh.branch;
CREATE TABLE zorvsoftdb_nobranch.trx_ledger LIKE zorvsoftdb_fresh.trx_ledger;
CREATE TABLE zorvsoftdb_nobranch.acct LIKE zorvsoftdb_fresh.acct;
CREATE TABLE zorvsoftdb_nobranch.acct_attrib LIKE zorvsoftdb_fresh.acct_attrib;
CREATE TABLE zorvsoftdb_nobranch.trx_code LIKE zorvsoftdb_fresh.trx_code;
CREATE TABLE zorvsoftdb_nobranch.`user` LIKE zorvsoftdb_fresh.`user`;
CREATE TABLE zorvsoftdb_nobranch.geo_zone LIKE zorvsoftdb_fresh.geo_zone;
INSERT INTO zorvsoftdb_nobranch.trx_ledger (id, trx_code_id, trx_ref, trx_date, encode_date) VALUES
  (1, 31000032, 'NB-0001', NOW() - INTERVAL 1 DAY, NOW() - INTERVAL 1 DAY);

-- Point-of-sale schemas ----------------------------------------------------

CREATE DATABASE zorvposdb_cafe;
CREATE TABLE zorvposdb_cafe.item (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  price DECIMAL(10,2) NOT NULL DEFAULT 0
);
INSERT INTO zorvposdb_cafe.item (name, price) VALUES ('Coffee', 45.00), ('Ensaymada', 25.00);

CREATE DATABASE zorvposdb_store;
CREATE TABLE zorvposdb_store.item LIKE zorvposdb_cafe.item;
INSERT INTO zorvposdb_store.item (name, price) VALUES ('Helmet', 1250.00), ('Engine oil', 320.00), ('Spark plug', 150.00);
