package controller

import (
	"context"
	"net/http"

	"orders-service/internal/app/core/service"
	"orders-service/internal/pkg/logger"
)

// Serve answers GET /orders/{id}.
func Serve(svc *service.Orders) error {
	http.HandleFunc("/orders/", func(w http.ResponseWriter, r *http.Request) {
		ctx := context.WithValue(r.Context(), "trace_id", r.Header.Get("X-Trace-Id"))
		ord := svc.Get(ctx, r.URL.Path[len("/orders/"):])
		logger.Ctx(ctx).Info("served order " + ord.ID)
	})
	return http.ListenAndServe(":8080", nil)
}
