// A totals phase whose constructor is assigned to a variable, so that its
// script lacks the declaration by which the page credits a script to a row.
var Totals = function () {
  standinPhases.init(this, "Totals");
};

Totals.prototype.runSyncPhase = function () {
  standinPhases.done(this);
};
