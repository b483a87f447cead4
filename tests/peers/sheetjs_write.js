// Writes the workbook the SheetJS peer test reads: node sheetjs_write.js OUT.xls
const path = require('path');
const XLSX = require(path.join(__dirname, 'node_modules', 'xlsx'));

const wb = XLSX.utils.book_new();
// SheetJS writes a formula from its parsed form ("bf": the byte count, then the tokens), spelled
// out here by hand from the file format's token table.
const bf = (tokens) => [tokens.length & 0xff, tokens.length >> 8, ...tokens];
const refA = (row) => [0x24, row, 0x00, 0x00, 0xc0];   // tRef to A(row + 1), relative
const s = {
  A1: { t: 'n', v: 1 },
  A2: { t: 'n', v: 2.5 },
  A3: { t: 'n', v: -123456.75 },
  // SUM(A1:A3): tArea A1:A3, tFuncVar SUM with one argument
  A4: { t: 'n', v: -123453.25, bf: bf([0x25, 0, 0, 2, 0, 0, 0xc0, 0, 0xc0, 0x22, 1, 4, 0]) },
  // A1*2: tRef, tInt 2, tMul
  A5: { t: 'n', v: 2, bf: bf([...refA(0), 0x1e, 2, 0, 0x05]) },
  // ROUND(A2,1): tRef, tInt 1, tFunc ROUND
  A6: { t: 'n', v: 2.5, bf: bf([...refA(1), 0x1e, 1, 0, 0x21, 27, 0]) },
  A7: { t: 'n', v: 45351, z: 'dd/mm/yyyy' },
  A8: { t: 'n', v: 0.25, z: '0.00%' },
  A9: { t: 'n', v: 1234.5, z: '#,##0.00' },
  B1: { t: 's', v: 'Camión ñandú €' },
  B2: { t: 'b', v: true },
  B3: { t: 'e', v: 0x07 },
  // IF(A1>0,"yes","no"): tRef, tInt 0, tGT, tStr, tStr, tFuncVar IF with three arguments
  B4: { t: 'n', v: 0, bf: bf([...refA(0), 0x1e, 0, 0, 0x0d, 0x17, 3, 0, 0x79, 0x65, 0x73, 0x17, 2, 0, 0x6e, 0x6f, 0x22, 3, 1, 0]) },
  C1: { t: 's', v: 'merged' },
  '!ref': 'A1:D9',
  '!merges': [{ s: { r: 0, c: 2 }, e: { r: 1, c: 3 } }],
  '!cols': [{ wch: 12 }, { wch: 30 }],
};
XLSX.utils.book_append_sheet(wb, s, 'Hoja uno');
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([[21]]), 'Otra');
XLSX.writeFile(wb, process.argv[2], { bookType: 'biff8' });
